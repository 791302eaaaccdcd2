/*
 * Checks, after each header or frame read, that an AdvFile and its AdvResult stay within fixed
 * limits, aborting through FuzzCheck on the first violation. CheckHeader tests the result code and
 * message, caps on layout, tag and metadata counts, and index capacities against the file size,
 * running CheckTags on every tag list. CheckFrame requires a current frame carrying the requested
 * index; it compares pixels, layout and status entries against the header only for a successful
 * read inside the main index.
 */
#include "AdvInvariants.h"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"

namespace {

using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagList;

// Strings keep at most their first 255 bytes.
constexpr size_t kKeptStringBytes = 255;
// Lower bound on bytes per index entry, so a file of N bytes can describe at most N / 20 entries.
constexpr int64_t kIndexEntryBytes = 20;
// Lower bound on bytes per metadata tag: a 1000-byte file allows at most 250 system metadata
// entries.
constexpr int64_t kMinTagBytes = 4;

bool IsOneOf(int32_t code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

// Checks length limits on each entry, then that Find resolves duplicate keys to the last entry:
// for keys a, b, a, Find("a") must return the address of the third entry's value, so the
// comparison is by pointer, not by text.
void CheckTags(const AdvTagList& tags) {
  std::map<std::string, const std::string*> lastValue;
  for (const AdvTag& tag : tags) {
    FuzzCheck(tag.key.size() <= kKeptStringBytes, "tag keys keep at most 255 bytes");
    FuzzCheck(tag.value.size() <= kKeptStringBytes, "tag values keep at most 255 bytes");
    // Later entries overwrite earlier ones, leaving the last value's address for each key.
    lastValue[tag.key] = &tag.value;
  }
  for (const auto& [key, value] : lastValue) {
    FuzzCheck(tags.Find(key) == value, "a lookup gives the value of the key's last entry");
  }
}

}  // namespace

void AdvInvariants::CheckHeader(const AdvFile& file, const AdvResult& result, int64_t fileSize) {
  using R = AdvResult;
  // Holds for failures as well as success: no code returned here may fall back to the text
  // "Unknown error".
  FuzzCheck(std::string_view(result.Message()) != "Unknown error", "every header result has its message");
  FuzzCheck(IsOneOf(result.code(), {R::kSuccess, R::kInvalidMagic, R::kUnexpectedRsvd1, R::kInvalidStreamCount,
                                    R::kUnexpectedStreamName, R::kInvalidSectionCount, R::kUnexpectedSectionName,
                                    R::kInvalidLayoutCount, R::kIndexTablesMissing,
                                    R::kOutOfMemory, R::kUnknownCompression, R::kUnexpectedEndOfFile}),
            "ReadHeader reports one of its own codes");
  FuzzCheck(file.layouts().size() <= 255, "at most 255 layouts");
  for (const AdvLayout& layout : file.layouts()) {
    FuzzCheck(layout.tags.size() <= 255, "at most 255 tags per layout");
    FuzzCheck(layout.regions.size() <= static_cast<size_t>(AdvFile::kMaxRegionsPerLayout),
              "a layout's region list is capped");
    CheckTags(layout.tags);
  }
  FuzzCheck(file.imageTags().size() <= 255, "at most 255 image tags");
  FuzzCheck(file.statusTags().size() <= 255, "at most 255 status tags");
  for (const AdvStatusTag& tag : file.statusTags()) {
    FuzzCheck(tag.name.size() <= kKeptStringBytes, "status tag names keep at most 255 bytes");
  }
  CheckTags(file.imageTags());
  CheckTags(file.systemMetadata());
  FuzzCheck(static_cast<int64_t>(file.systemMetadata().size()) <= fileSize / kMinTagBytes,
            "no more metadata entries than the file has room for");
  // Index lists are reserved from their stored counts: the capacity shows
  // whether a count was trusted before it was checked against the file.
  const int64_t maxEntries = fileSize / kIndexEntryBytes;
  // Example: a 200-byte file permits a capacity of at most 10 entries in each index.
  FuzzCheck(static_cast<int64_t>(file.mainIndex().capacity()) <= maxEntries,
            "main index no larger than the file can hold");
  FuzzCheck(static_cast<int64_t>(file.calibrationIndex().capacity()) <= maxEntries,
            "calibration index no larger than the file can hold");
  // Only a successful header must have a layout; a failed read may leave the list empty.
  if (result.ok()) {
    FuzzCheck(!file.layouts().empty(), "an opened file has a layout");
  }
}

void AdvInvariants::CheckFrame(const AdvFile& file, int32_t frameIndex, const AdvResult& result) {
  using R = AdvResult;
  const AdvFrame* frame = file.currentFrame();
  FuzzCheck(frame != nullptr, "ReadFrame always leaves a current frame");
  FuzzCheck(frame->frameIndex == frameIndex, "the current frame carries the index it was read for");
  // Negative indices and indices at or past the main index size both count as outside.
  const bool inIndex = frameIndex >= 0 && static_cast<size_t>(frameIndex) < file.mainIndex().size();
  if (!inIndex) {
    // Out-of-range reads stop here, so the message and all later checks apply only to indices
    // inside the main index.
    FuzzCheck(result.code() == R::kFrameIndexOutOfRange, "an index outside the main index is refused");
    return;
  }
  FuzzCheck(std::string_view(result.Message()) != "Unknown error", "every frame result has its message");
  FuzzCheck(IsOneOf(result.code(), {R::kSuccess, R::kInvalidMagic, R::kInvalidStatusEntryIndex, R::kOutOfMemory,
                                    R::kUnknownCompression, R::kInvalidFrameLayout, R::kInvalidFrameData,
                                    R::kUnexpectedEndOfFile}),
            "ReadFrame reports one of its own codes");
  // Failed reads inside the range are checked only for code and message; the frame contents below
  // are checked only after success.
  if (!result.ok()) return;

  // The product is formed in 64 bits so width times height cannot wrap before the comparison; 640
  // x 480 needs 307200 pixels.
  FuzzCheck(frame->pixels.size() == uint64_t{file.width()} * file.height(), "a read frame is W x H pixels");
  FuzzCheck(frame->layoutNumber >= 1 && frame->layoutNumber <= file.layouts().size(),
            "a read frame names an existing layout");
  FuzzCheck(frame->dataLength >= 2, "a read frame's data length covers its layout number and frame byte");
  // Layout numbers are 1-based, so layout 1 is layouts()[0]; the range check above keeps this
  // index valid.
  const AdvLayout& layout = file.layouts()[frame->layoutNumber - 1];
  FuzzCheck(!layout.quickLz, "QuickLZ frames are not readable");
  FuzzCheck(!(layout.lagarith16 && layout.dataBits == 12), "12-bit Lagarith16 frames are not readable");
  // 8-bit samples sit in the high byte with the low byte zero, so sample 0x7F is stored as 0x7F00.
  if (layout.dataBits == 8) {
    for (uint16_t pixel : frame->pixels) FuzzCheck((pixel & 0xFF) == 0, "byte samples fill the high byte only");
  }
  FuzzCheck(frame->statusEntries.size() <= 255, "at most 255 status entries");
  // The text shown for every status value, formatted from file values.
  std::vector<bool> present(256, false);
  for (const AdvStatusEntry& entry : frame->statusEntries) present[entry.tagIndex] = true;
  // Every index from 0 to 255 is formatted, including ones beyond the status tag list, so
  // formatting must cope with any index.
  for (int tagIndex = 0; tagIndex < 256; ++tagIndex) {
    const std::string text = frame->StatusValueText(tagIndex);
    if (!present[static_cast<size_t>(tagIndex)]) FuzzCheck(text == "?5?", "a value the frame lacks shows as ?5?");
  }
  for (const AdvStatusEntry& entry : frame->statusEntries) {
    FuzzCheck(entry.tagIndex < file.statusTags().size(), "status entries name an existing tag");
    FuzzCheck(entry.type == file.statusTags()[entry.tagIndex].type, "a status entry has its tag's type");
    FuzzCheck(entry.text.size() <= kKeptStringBytes, "status texts keep at most 255 bytes");
    // Type 5 is the text type; an entry of any other type must leave its text empty.
    if (entry.type != 5) FuzzCheck(entry.text.empty(), "only text entries hold text");
  }
}
