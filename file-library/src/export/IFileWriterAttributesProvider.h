#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace libtavrinfile {

// Key/value texts that a writer puts into its file header.
using WriterAttributes = std::map<std::string, std::string>;

// Supplies the header texts of the SER and FITS writers. The export
// strategies implement it and hand themselves to the writers they create.
//
// The interface also carries nine operations for live recording (status and
// timing queries of a camera feed). No writer of this program calls them and
// the export strategies do not support them; they keep their places so that
// the interface stays the one recorders implement.
class IFileWriterAttributesProvider {
 public:
  virtual ~IFileWriterAttributesProvider() = default;

  // File-level attributes ("OBSERVER", "INSTRUME", "TELESCOP", "OBJECT", ...).
  virtual void FillAttributes(WriterAttributes& attributes) = 0;
  // Attributes of the frame being written ("EXPTIME", "DATE-OBS",
  // "DATE-END", "DATE-AVG").
  virtual void FillFrameAttributes(WriterAttributes& attributes) = 0;

  virtual int32_t RecordingQuery2() = 0;
  virtual bool RecordingQuery3() = 0;
  virtual bool RecordingQuery4() = 0;
  virtual int32_t RecordingQuery5() = 0;
  virtual int32_t RecordingQuery6() = 0;
  virtual int32_t RecordingQuery7() = 0;
  virtual int32_t RecordingQuery8() = 0;
  virtual void RecordingNotice9() = 0;
  virtual void RecordingNotice10() = 0;
};

}  // namespace libtavrinfile
