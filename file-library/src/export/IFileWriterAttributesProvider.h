#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace libtavrinfile {

// Key/value texts that a writer puts into its file header.
using WriterAttributes = std::map<std::string, std::string>;

// Supplies the header texts of the SER and FITS writers. The export
// strategies implement it and hand themselves to the writers they create.
class IFileWriterAttributesProvider {
 public:
  virtual ~IFileWriterAttributesProvider() = default;

  // File-level attributes ("OBSERVER", "INSTRUME", "TELESCOP", "OBJECT", ...).
  virtual void FillAttributes(WriterAttributes& attributes) = 0;
  // Attributes of the frame being written ("EXPTIME", "DATE-OBS",
  // "DATE-END", "DATE-AVG").
  virtual void FillFrameAttributes(WriterAttributes& attributes) = 0;
};

}  // namespace libtavrinfile
