#include "AviWriter.h"

#include <algorithm>
#include <limits>

#include "AviPalette.h"
#include "ByteOrder.h"

using libtavrinbase::StoreLittleEndian;

namespace libtavrinfile {

namespace {

// Fields filled in once the frame count is known, and where the frame
// chunks begin. The header area has a fixed layout, so these never move.
constexpr int64_t kRiffSizePosition = 4;
constexpr int64_t kTotalFramesPosition = 48;
constexpr int64_t kStreamLengthPosition = 140;
constexpr int64_t kMoviSizePosition = 2040;
// Index offsets count from the "movi" list type.
constexpr uint64_t kMoviTypePosition = 2044;

constexpr uint32_t kHeaderListSize = 1216;
constexpr uint32_t kStreamListSize = 1140;
constexpr uint32_t kMainHeaderSize = 56;
constexpr uint32_t kStreamHeaderSize = 56;
constexpr uint32_t kFormatSize = 40 + 256 * 4;
constexpr uint32_t kJunkSize = 792;
constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kIndexEntrySize = 16;
constexpr uint32_t kMaxSide = 65535;
constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

// A RIFF chunk of odd length is followed by one pad byte that its size
// does not count: frames of an odd number of pixels get one.
uint32_t PadBytes(uint32_t chunkSize) { return chunkSize & 1u; }

}  // namespace

AviWriter::AviWriter(IFileWriterAttributesProvider* provider) : BaseWriter(provider) {}

AviWriter::~AviWriter() = default;

uint64_t AviWriter::FileSize(uint32_t width, uint32_t height, uint64_t frames) {
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t chunk = kChunkHeaderSize + pixels + (pixels & 1u);
  return kHeaderSize + frames * chunk + kChunkHeaderSize + frames * kIndexEntrySize;
}

bool AviWriter::Open(const std::string& path, uint32_t width, uint32_t height, uint32_t bitDepth) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    SetError("An AVI frame of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels cannot be written: each side must be 1 to 65535 pixels");
    return false;
  }
  if (FileSize(width, height, 1) > maximumFileSize_) {
    SetError("An AVI frame of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels does not fit into an AVI file of at most " + std::to_string(maximumFileSize_) + " bytes");
    return false;
  }
  return BaseWriter::Open(path, width, height, bitDepth);
}

uint32_t AviWriter::StoredMicrosecondsPerFrame() const {
  // 0 would make the frame rate infinite (and the byte rate a division by
  // zero): sources whose timestamps do not advance get the shortest duration.
  return static_cast<uint32_t>(std::clamp<int64_t>(microsecondsPerFrame_, 1, kMax32));
}

uint32_t AviWriter::MaximumBytesPerSecond() const {
  const double perSecond = 1000000.0 / StoredMicrosecondsPerFrame() * Width() * Height() * 4.0;
  // Fast sources with large frames exceed 32 bits; the field then says "as
  // much as can be said".
  return perSecond >= static_cast<double>(kMax32) ? kMax32 : static_cast<uint32_t>(perSecond);
}

bool AviWriter::WriteHeader() {
  if (!CheckOutput()) return false;
  chunkOffsets_.clear();
  frameBytes_.assign(size_t{FrameBytes()} + 1, 0);
  nextChunkPosition_ = kHeaderSize;
  trailerWritten_ = false;

  const uint32_t micros = StoredMicrosecondsPerFrame();
  const uint32_t width = Width();
  const uint32_t height = Height();

  WriteFourCc("RIFF");
  WriteUInt32(0);  // RIFF size, set by the trailer
  WriteFourCc("AVI ");
  WriteFourCc("LIST");
  WriteUInt32(kHeaderListSize);
  WriteFourCc("hdrl");

  WriteFourCc("avih");
  WriteUInt32(kMainHeaderSize);
  WriteUInt32(micros);
  WriteUInt32(MaximumBytesPerSecond());
  WriteUInt32(0);  // padding granularity
  WriteUInt32(kHasIndex);
  WriteUInt32(0);  // total frames, set by the trailer
  WriteUInt32(0);  // initial frames
  WriteUInt32(1);  // streams
  WriteUInt32(0);  // suggested buffer size
  WriteUInt32(width);
  WriteUInt32(height);
  for (int i = 0; i < 4; ++i) WriteUInt32(0);

  WriteFourCc("LIST");
  WriteUInt32(kStreamListSize);
  WriteFourCc("strl");
  WriteFourCc("strh");
  WriteUInt32(kStreamHeaderSize);
  WriteFourCc("vids");
  WriteUInt32(0);  // handler
  WriteUInt32(0);  // flags
  WriteUInt16(0);  // priority
  WriteUInt16(0);  // language
  WriteUInt32(0);  // initial frames
  WriteUInt32(micros);  // scale: rate / scale is the frame rate
  WriteUInt32(1000000);
  WriteUInt32(0);  // start
  WriteUInt32(0);  // length, set by the trailer
  WriteUInt32(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{width} * height * 4, kMax32)));
  WriteUInt32(10000);  // quality
  WriteUInt32(0);      // sample size
  WriteUInt16(0);
  WriteUInt16(0);
  WriteUInt16(static_cast<uint16_t>(width));
  WriteUInt16(static_cast<uint16_t>(height));

  WriteFourCc("strf");
  WriteUInt32(kFormatSize);
  WriteUInt32(40);  // bitmap info header size
  WriteUInt32(width);
  WriteUInt32(height);  // positive: rows stored bottom-up
  WriteUInt16(1);       // planes
  WriteUInt16(8);       // bits per pixel
  for (int i = 0; i < 6; ++i) WriteUInt32(0);  // compression, image size, resolutions, colours
  for (int i = 0; i < AviPalette::kEntries; ++i) WriteUInt32(AviPalette::Entry(static_cast<uint8_t>(i)));

  WriteFourCc("JUNK");
  WriteUInt32(kJunkSize);
  const std::vector<uint8_t> filler(kJunkSize, 0);
  WriteBytes(filler.data(), filler.size());

  WriteFourCc("LIST");
  WriteUInt32(0);  // movi size, set by the trailer
  WriteFourCc("movi");

  headerWritten_ = !Failed();
  return headerWritten_;
}

bool AviWriter::WriteFrameData(const void* data, uint32_t /*size*/, uint64_t /*ticks*/) {
  if (!headerWritten_) {
    SetError("AVI frame added before the header was written");
    return false;
  }
  if (Failed()) return false;
  if (data == nullptr) {
    SetError("AVI frame without pixels");
    return false;
  }
  const uint64_t frames = chunkOffsets_.size() + 1;
  if (FileSize(Width(), Height(), frames) > maximumFileSize_) {
    // Finish the file with the frames that fit, then report why the export
    // stops here; a trailer that cannot be written is the worse news.
    if (!WriteTrailer()) return false;
    SetError("The AVI file would pass its size limit of " + std::to_string(maximumFileSize_) + " bytes with frame " +
             std::to_string(frames) + "; it holds the first " + std::to_string(frames - 1) +
             " frames. Export fewer frames or choose another format");
    return false;
  }

  chunkOffsets_.push_back(static_cast<uint32_t>(nextChunkPosition_ - kMoviTypePosition));
  const uint32_t frameBytes = FrameBytes();
  const uint32_t pad = PadBytes(frameBytes);
  WriteFourCc("00db");
  WriteUInt32(frameBytes);
  AviPalette::ToIndexes(static_cast<const uint32_t*>(data), frameBytes_.data(), frameBytes);
  // The buffer holds one byte more than a frame, kept 0, for the pad.
  WriteBytes(frameBytes_.data(), frameBytes + pad);
  nextChunkPosition_ += kChunkHeaderSize + frameBytes + pad;
  return !Failed();
}

void AviWriter::WriteIndex() {
  const uint32_t frameBytes = FrameBytes();
  WriteFourCc("idx1");
  WriteUInt32(static_cast<uint32_t>(chunkOffsets_.size() * kIndexEntrySize));
  // Entries go out in blocks rather than one write each.
  constexpr size_t kEntriesPerBlock = 4096;
  std::vector<uint8_t> block;
  block.reserve(kEntriesPerBlock * kIndexEntrySize);
  const auto put32 = [&block](uint32_t value) {
    uint8_t bytes[4];
    StoreLittleEndian(bytes, value);
    block.insert(block.end(), bytes, bytes + 4);
  };
  for (size_t i = 0; i < chunkOffsets_.size(); ++i) {
    block.insert(block.end(), {'0', '0', 'd', 'b'});
    put32(kKeyFrame);
    put32(chunkOffsets_[i]);
    put32(frameBytes);
    if (block.size() >= kEntriesPerBlock * kIndexEntrySize || i + 1 == chunkOffsets_.size()) {
      WriteBytes(block.data(), block.size());
      block.clear();
    }
  }
}

bool AviWriter::WriteTrailer() {
  if (trailerWritten_) return !Failed();
  if (!headerWritten_) {
    SetError("AVI trailer written before the header");
    return false;
  }
  if (Failed()) return false;
  const int64_t moviEnd = FlushAndTell();
  if (Failed()) return false;
  const auto frames = static_cast<uint32_t>(chunkOffsets_.size());
  PatchUInt32(kMoviSizePosition, static_cast<uint32_t>(moviEnd - kMoviSizePosition - 4));
  PatchUInt32(kTotalFramesPosition, frames);
  PatchUInt32(kStreamLengthPosition, frames);
  WriteIndex();
  const int64_t fileEnd = FlushAndTell();
  PatchUInt32(kRiffSizePosition, static_cast<uint32_t>(fileEnd - 8));
  trailerWritten_ = true;
  return !Failed();
}

}  // namespace libtavrinfile
