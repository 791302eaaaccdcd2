// Writes a copy of every readable input with the ADV writer, uncompressed and
// Lagarith16-compressed, and reads the copy back: it must open, and hold the
// same header values, tags, metadata and frames (pixels, timestamps, status
// values) as the frames read from the input. An input without an index is
// first recovered with the slow method, as the recover command does.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AdvFile.h"
#include "AdvWriter.h"
#include "FileAccess.h"
#include "FrameSweep.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "RecoveringOpen.h"

namespace {

using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagList;

constexpr char kCompressionKey[] = "SECTION-DATA-COMPRESSION";
// Every frame is read, encoded twice and read back: smaller images than the
// reader fuzzer takes keep an input fast, and large ones reach no code that
// small ones do not.
constexpr FrameSweep::Budget kRewriting = {uint64_t{1} << 18, uint64_t{1} << 20};

struct WrittenFrame {
  AdvFrame frame;
  AdvIndexEntry entry;
};

void CheckSameTags(const AdvTagList& copy, const AdvTagList& source) {
  FuzzCheck(copy == source, "tags are copied entry by entry, in order, repeated keys included");
}

// The layout as the writer puts it down: every frame is a full 16-bit image,
// so the region tags go and the compression tag names the written form.
void CheckLayout(const AdvLayout& copy, const AdvLayout& source, bool compress, uint32_t width, uint32_t height) {
  FuzzCheck(copy.id == source.id && copy.layoutByte == source.layoutByte, "layout id and byte are carried");
  FuzzCheck(copy.dataBits == AdvWriter::WrittenDataBits(source, compress), "layout data bits as written");
  FuzzCheck(copy.lagarith16 == compress && !copy.quickLz, "layout compression is the written one");
  // The one-byte count leaves room for 254 tags besides the compression tag.
  constexpr size_t kMaxCarriedTags = 254;
  AdvTagList expected;
  for (const AdvTag& tag : source.tags) {
    if (tag.key.starts_with("ROI-") || tag.key == kCompressionKey) continue;
    if (expected.size() == kMaxCarriedTags) break;
    expected.Add(tag.key, tag.value);
  }
  expected.Add(kCompressionKey, compress ? "LAGARITH16" : "UNCOMPRESSED");
  CheckSameTags(copy.tags, expected);
  FuzzCheck(copy.regions.size() == 1, "a written layout has the one full-image region");
  const AdvRegion& region = copy.regions.front();
  FuzzCheck(region.top == 0 && region.left == 0 && static_cast<uint32_t>(region.width) == width &&
                static_cast<uint32_t>(region.height) == height,
            "the written region is the whole image");
}

void CheckHeader(const AdvFile& copy, const AdvFile& source, bool compress, size_t frames) {
  FuzzCheck(copy.version == source.version, "version is carried");
  FuzzCheck(copy.mainStream.name == "MAIN" && copy.calibrationStream.name == "CALIBRATION", "stream names");
  FuzzCheck(copy.mainStream.value1 == source.mainStream.value1 && copy.mainStream.value2 == source.mainStream.value2,
            "main stream values are carried");
  FuzzCheck(copy.calibrationStream.value1 == source.calibrationStream.value1 &&
                copy.calibrationStream.value2 == source.calibrationStream.value2,
            "calibration stream values are carried");
  FuzzCheck(copy.frameCount() == frames && copy.mainIndex().size() == frames, "one main frame per frame written");
  FuzzCheck(copy.calibrationIndex().size() <= source.calibrationIndex().size(),
            "no calibration frame appears from nowhere");
  FuzzCheck(copy.width() == source.width() && copy.height() == source.height(), "image size is carried");
  FuzzCheck(copy.bitsPerPixel == source.bitsPerPixel && copy.imageSectionVersion == source.imageSectionVersion,
            "image section values are carried");
  FuzzCheck(copy.statusSectionVersion == source.statusSectionVersion &&
                copy.statusSectionValue == source.statusSectionValue,
            "status section values are carried");
  FuzzCheck(copy.layouts().size() >= source.layouts().size(), "every layout is written");
  for (size_t i = 0; i < source.layouts().size(); ++i) {
    CheckLayout(copy.layouts()[i], source.layouts()[i], compress, source.width(), source.height());
  }
  // Layouts after the copy's own are kept for calibration records: each is
  // a source layout as it was read.
  for (size_t i = source.layouts().size(); i < copy.layouts().size(); ++i) {
    const AdvLayout& kept = copy.layouts()[i];
    const bool asRead = std::any_of(source.layouts().begin(), source.layouts().end(), [&](const AdvLayout& layout) {
      return layout.id == kept.id && layout.layoutByte == kept.layoutByte && layout.dataBits == kept.dataBits &&
             layout.tags == kept.tags;
    });
    FuzzCheck(asRead, "a layout kept for calibration records is a source layout as read");
  }
  CheckSameTags(copy.imageTags(), source.imageTags());
  CheckSameTags(copy.systemMetadata(), source.systemMetadata());
  FuzzCheck(copy.statusTags().size() == source.statusTags().size(), "every status tag is written");
  for (size_t i = 0; i < copy.statusTags().size(); ++i) {
    FuzzCheck(copy.statusTags()[i].name == source.statusTags()[i].name &&
                  copy.statusTags()[i].type == source.statusTags()[i].type,
              "status tags are copied");
  }
}

void CheckFrame(const AdvFrame& copy, const AdvFrame& source) {
  FuzzCheck(copy.streamId == source.streamId && copy.layoutNumber == source.layoutNumber &&
                copy.frameByte == source.frameByte && copy.frameValue == source.frameValue,
            "frame bytes are carried");
  FuzzCheck(copy.startTimestamp == source.startTimestamp && copy.secondTimestamp == source.secondTimestamp &&
                copy.midTimestamp == source.midTimestamp && copy.exposure == source.exposure,
            "frame times are carried");
  FuzzCheck(copy.pixels == source.pixels, "frame pixels survive writing");
  FuzzCheck(copy.statusEntries.size() == source.statusEntries.size(), "every status entry is written");
  for (size_t i = 0; i < copy.statusEntries.size(); ++i) {
    const AdvStatusEntry& a = copy.statusEntries[i];
    const AdvStatusEntry& b = source.statusEntries[i];
    // Reals are compared bit for bit: a NaN must come back as the same NaN.
    FuzzCheck(a.type == b.type && a.tagIndex == b.tagIndex && a.integerValue == b.integerValue &&
                  std::bit_cast<uint32_t>(a.realValue) == std::bit_cast<uint32_t>(b.realValue) && a.text == b.text,
              "status values survive writing");
  }
}

void RewriteAndCompare(AdvFile& source, FileAccess& sourceAccess, bool compress) {
  static FuzzInputFile output("adv_rewrite_copy");
  FileAccess target;
  FuzzCheck(target.OpenForWriting(output.path()), "the copy opens for writing");
  source.setCompress(compress);
  const AdvResult header = source.WriteHeader(target);
  if (!header.ok()) {
    // Only the encoder state for an empty or oversized grid can fail.
    FuzzCheck(compress && header.code() == AdvResult::kOutOfMemory, "WriteHeader fails only without an encoder");
    return;
  }
  std::vector<WrittenFrame> written;
  FrameSweep::Run(source, sourceAccess, [&](int32_t i, const AdvResult& result, const AdvFrame& frame) {
    if (!result.ok()) return;
    FuzzCheck(source.WriteFrame(target).ok(), "every frame read can be written");
    written.push_back({frame, source.mainIndex()[static_cast<size_t>(i)]});
  }, kRewriting);
  FuzzCheck(source.WriteIndex(target).ok(), "the index is written");
  FuzzCheck(target.Close(), "the copy is complete");

  FileAccess copyAccess;
  FuzzCheck(copyAccess.OpenForReading(output.path()), "the copy opens for reading");
  AdvFile copy;
  const AdvResult reread = copy.ReadHeader(copyAccess);
  FuzzCheck(reread.ok(), "the copy opens");
  CheckHeader(copy, source, compress, written.size());
  // The main records come first, then the copied calibration records, then
  // the index table: each entry's byte count is its record's length.
  const int64_t mainEnd =
      copy.calibrationIndex().empty() ? copy.indexTableOffset : copy.calibrationIndex().front().frameOffset;
  for (size_t j = 0; j < written.size(); ++j) {
    const AdvIndexEntry& entry = copy.mainIndex()[j];
    const int64_t recordEnd = j + 1 < written.size() ? copy.mainIndex()[j + 1].frameOffset : mainEnd;
    FuzzCheck(entry.elapsed == written[j].entry.elapsed, "index entries keep the elapsed time");
    FuzzCheck(int64_t{entry.byteCount} == recordEnd - entry.frameOffset, "index byte counts are record lengths");
    FuzzCheck(copy.ReadFrame(copyAccess, static_cast<int32_t>(j)).ok(), "every written frame reads back");
    CheckFrame(*copy.currentFrame(), written[j].frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("adv_rewrite");
  FileAccess access;
  AdvFile source;
  const AdvResult result = RecoveringOpen::Open(input, data, size, access, source);
  if (!result.ok() || !FrameSweep::Decodable(source, kRewriting)) return 0;

  for (AdvIndexEntry& entry : source.mainIndex()) entry.selected = 1;
  for (bool compress : {false, true}) RewriteAndCompare(source, access, compress);
  return 0;
}
