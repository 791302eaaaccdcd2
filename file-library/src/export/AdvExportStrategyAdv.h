#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

class AdvFile;
class AdvWriter;
class FileAccess;

namespace libtavrinfile {

// Exports to a new ADV file: the frames of the range as the reader decoded
// them (uncompressed, or Lagarith16 when compressTarget) and a new index
// table. An ADV source gives its header, tables, metadata and calibration
// records as they are; a SER or FITS source is described as one full-image
// layout with its identity and its own header as metadata (see
// DescribeSource), so the copy keeps everything it said.
//
// The source reader is left alone: the writer keeps its own copy of the
// index and its own bookkeeping.
class AdvExportStrategyAdv : public AdvExportStrategy {
 public:
  explicit AdvExportStrategyAdv(bool compressTarget);
  ~AdvExportStrategyAdv() override;

 protected:
  int32_t OpenTarget() override;
  int32_t WriteFrame() override;
  int32_t Finish() override;

 private:
  // The ADV description of a source in another format.
  std::unique_ptr<AdvFile> DescribeSource() const;

  bool compressTarget_;
  std::unique_ptr<FileAccess> target_;
  std::unique_ptr<AdvFile> described_;
  std::unique_ptr<AdvWriter> writer_;
};

}  // namespace libtavrinfile
