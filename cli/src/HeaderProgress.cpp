#include "HeaderProgress.h"

HeaderProgress::Stage HeaderProgress::Reached(const AdvResult& result, const AdvFile& file) {
  switch (result.code()) {
    case AdvResult::kSuccess: return kIndexes;
    case AdvResult::kInvalidMagic: return kNothing;
    case AdvResult::kUnexpectedRsvd1:
    case AdvResult::kInvalidStreamCount:
    case AdvResult::kUnexpectedStreamName: return kFileHeader;
    case AdvResult::kInvalidSectionCount:
    case AdvResult::kUnexpectedSectionName: return kStreams;
    case AdvResult::kInvalidLayoutCount: return kImageGeometry;
    case AdvResult::kUnknownCompression: return kLayouts;
    case AdvResult::kIndexTablesMissing:
    case AdvResult::kInvalidIndexStreamCount: return kTables;
    default: return FromContent(file);
  }
}

// Codes that can stop the reader anywhere (a file that ends early, an image
// too large to allocate): judge by what the reader has filled in. A section
// offset is never 0 in a readable file, as the file header sits there.
HeaderProgress::Stage HeaderProgress::FromContent(const AdvFile& file) {
  if (!file.layouts().empty()) return kTables;
  if (file.width() != 0 || file.height() != 0) return kImageGeometry;
  if (StreamWasRead(file.mainStream) || StreamWasRead(file.calibrationStream)) return kStreams;
  if (file.version != 0 || file.indexTableOffset != 0) return kFileHeader;
  return kNothing;
}
