#pragma once

#include "IFrameSource.h"

class AdvFile;
class FileAccess;

namespace libtavrinfile {

// Frames read one at a time through a reader on the calling thread: each
// read becomes the reader's current frame.
class ReaderFrameSource : public IFrameSource {
 public:
  ReaderFrameSource(AdvFile& reader, FileAccess& access) : reader_(reader), access_(access) {}

  AdvResult ReadFrame(uint32_t frameIndex, const AdvFrame*& frame) override;

 private:
  AdvFile& reader_;      // not owned
  FileAccess& access_;  // not owned
};

}  // namespace libtavrinfile
