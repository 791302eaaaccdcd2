#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

class FileAccess;

namespace libtavrinfile {

// Exports to a new ADV file: the source's header, tables and metadata, the
// frames of the range as the reader decoded them (uncompressed, or Lagarith16
// when compressTarget), and a new index table.
//
// The source reader stays as the player left it: its compress flag and the
// selected flags of its index are restored once the header is written (the
// writer keeps its own copies), and the writer's bookkeeping lives outside
// the reader.
class AdvExportStrategyAdv : public AdvExportStrategy {
 public:
  explicit AdvExportStrategyAdv(bool compressTarget);
  ~AdvExportStrategyAdv() override;

 protected:
  int32_t OpenTarget() override;
  int32_t WriteFrame() override;
  int32_t Finish() override;

 private:
  bool compressTarget_;
  std::unique_ptr<FileAccess> target_;
};

}  // namespace libtavrinfile
