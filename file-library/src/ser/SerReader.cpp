/*
 * Parses a SER video's fixed header, works out the frame layout and whether the trailer times can
 * be used, then reads frames by offset into 16-bit buffers. Open validates the header and fills a
 * Layout that Reopen shares with further readers; it also records notes and header entries for
 * display. Each reader keeps its own descriptor, scratch buffer and window of trailer ticks, so
 * readers of one file share no changing state. ReadFrame reads 16-bit mono straight into the frame
 * and converts every other layout piece by piece through ConvertPixels. It then looks up a start
 * time through TicksOf when the file has a trailer.
 */
#include "SerReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "SampleConversion.h"

namespace libtavrinfile {

namespace {

// Only the first 14 bytes are compared, so the file need not hold the literal's terminating NUL.
constexpr char kFileId[] = "LUCAM-RECORDER";
constexpr size_t kFileIdSize = 14;
constexpr size_t kTextFieldSize = 40;
constexpr int32_t kColorMono = 0;
constexpr int32_t kColorRgb = 100;
constexpr int32_t kColorBgr = 101;
// SER times count ticks of 100 ns, so a second holds 10 million of them and a day 864 billion.
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86'400;

// Built from single bytes, so the result is the same on hosts of either byte order.
uint32_t LittleUInt32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint64_t LittleUInt64(const uint8_t* bytes) {
  return uint64_t{LittleUInt32(bytes)} | uint64_t{LittleUInt32(bytes + 4)} << 32;
}

int32_t LittleInt32(const uint8_t* bytes) { return static_cast<int32_t>(LittleUInt32(bytes)); }

// A fixed text field up to its first NUL, without trailing blanks.
std::string FieldText(const uint8_t* bytes, size_t size) {
  size_t length = 0;
  while (length < size && bytes[length] != 0) ++length;
  while (length > 0 && bytes[length - 1] == ' ') --length;
  // A field with no NUL uses all 40 bytes; "AB  " followed by a NUL gives "AB".
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Open accepts every ID from 8 to 19 as Bayer; IDs without a case here, such as 12, are named by
// number through the default.
std::string ColorName(int32_t colorId) {
  switch (colorId) {
    case 0: return "MONO";
    case 8: return "BAYER_RGGB";
    case 9: return "BAYER_GRBG";
    case 10: return "BAYER_GBRG";
    case 11: return "BAYER_BGGR";
    case 16: return "BAYER_CYYM";
    case 17: return "BAYER_YCMY";
    case 18: return "BAYER_YMCY";
    case 19: return "BAYER_MYYC";
    case 100: return "RGB";
    case 101: return "BGR";
    default: return "BAYER (" + std::to_string(colorId) + ")";
  }
}

std::string SystemText(int error) { return std::strerror(error); }

// Samples that need converting are read in pieces of this size: the
// scratch buffer stays small whatever the frame, and each piece is
// converted while it is still in the processor's cache.
constexpr size_t kPieceBytes = size_t{256} << 10;

// Trailer times read at once: sequential reading costs one read for this
// many frames' times instead of one each.
constexpr uint32_t kTimesAtOnce = 4096;

// Makes `pixels` hold `count` values. A buffer of the right size is kept
// as it is, since every value is about to be overwritten. A new buffer of
// several MiB asks for large pages before it is first touched: faulting in
// an 8 MiB frame 4 KiB at a time costs as much as copying a dozen frames,
// and large pages spare every later copy its translation misses. The
// advice is only a hint; where the system ignores it nothing changes.
void SizeForFrame(std::vector<uint16_t>& pixels, size_t count) {
  if (pixels.size() == count) return;
  if (pixels.capacity() < count) {
    // Swapping with an empty vector frees the old storage first, so reserve allocates fresh memory
    // without copying values that are about to be replaced.
    std::vector<uint16_t>().swap(pixels);
    pixels.reserve(count);
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const auto address = reinterpret_cast<uintptr_t>(pixels.data());
    // Only whole 2 MiB pages inside the buffer are advised: the start is rounded up and the end
    // down, so an 8 MiB buffer that begins 4 KiB past a boundary gets three large pages.
    const uintptr_t first = (address + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (address + count * sizeof(uint16_t)) & ~(kLargePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
  }
  // Growing from size 0 writes every value, so the pages are first touched only after the advice
  // above.
  pixels.resize(count);
}

}  // namespace

SerReader::SerReader(std::shared_ptr<const Layout> layout, int fd) : layout_(std::move(layout)), fd_(fd) {}

SerReader::~SerReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Ticks before and after 2010 are handled separately because the difference is unsigned; one day
// after 2010 is 864000000000 ticks, and times 100 gives 86400000000000 ns.
bool SerReader::TicksToTimestamp(uint64_t ticks, int64_t& timestamp) {
  // int64 nanoseconds reach about 292 years either side of 2010.
  constexpr uint64_t kSpan = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 100);
  if (ticks >= kTicksAt2010) {
    // A difference above kSpan would overflow int64 once multiplied by 100.
    if (ticks - kTicksAt2010 > kSpan) return false;
    timestamp = static_cast<int64_t>(ticks - kTicksAt2010) * 100;
  } else {
    if (kTicksAt2010 - ticks > kSpan) return false;
    timestamp = -static_cast<int64_t>(kTicksAt2010 - ticks) * 100;
  }
  return true;
}

// Tracing kTicksAt2010: days 733772, z 734078, era 5, dayOfEra 3593, yearOfEra 9, dayOfYear 306,
// monthIndex 10, so month 1, day 1 and year 9 + 2000 + 1 = 2010.
std::string SerReader::TicksText(uint64_t ticks) {
  // Days since 0001-01-01 to a proleptic Gregorian date, shifted to a year
  // starting in March so that the leap day ends it.
  const uint64_t days = ticks / kTicksPerDay;
  const uint64_t rest = ticks % kTicksPerDay;
  const int64_t z = static_cast<int64_t>(days) + 306;  // days since 0000-03-01
  // An era is 400 Gregorian years, or 146097 days, after which the calendar repeats.
  const int64_t era = z / 146097;
  const int64_t dayOfEra = z - era * 146097;
  // The leap days counted so far in the era are removed before dividing by 365; the last term
  // corrects the era's final day.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const uint64_t seconds = rest / kTicksPerSecond;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02llu:%02llu:%02llu.%07llu", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60),
                static_cast<unsigned long long>(rest % kTicksPerSecond));
  return text;
}

// Checks run in order: regular file, size, identifier, color, byte order, depth, image size, then
// whole frames. Each refusal sets error and returns null.
std::unique_ptr<SerReader> SerReader::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + path + ": " + SystemText(errno);
    return nullptr;
  }
  // Frames are mostly read in order: a longer read-ahead from disk.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto layout = std::make_shared<Layout>();
  layout->path = path;
  // The reader owns the handle from here, so every refusal below closes it.
  std::unique_ptr<SerReader> reader(new SerReader(layout, fd));
  struct stat info {};
  // Anything but a regular file is refused here, before its size is used.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "Cannot open " + path + ": not a regular file";
    return nullptr;
  }
  const int64_t fileSize = info.st_size;
  if (fileSize < kHeaderSize) {
    error = "Not a SER video: the file holds " + std::to_string(fileSize) + " bytes, less than the 178-byte header";
    return nullptr;
  }
  uint8_t header[kHeaderSize];
  if (!reader->ReadAt(0, header, sizeof header, error)) return nullptr;
  if (std::memcmp(header, kFileId, kFileIdSize) != 0) {
    error = "Not a SER video: the file does not start with LUCAM-RECORDER";
    return nullptr;
  }
  // Fields sit at fixed offsets after the 14-byte identifier: seven 32-bit integers from 14 to 38,
  // three 40-byte texts at 42, 82 and 122, and two 64-bit tick counts at 162 and 170, ending at
  // byte 178.
  const int32_t luId = LittleInt32(header + 14);
  const int32_t colorId = LittleInt32(header + 18);
  const int32_t byteOrder = LittleInt32(header + 22);
  const int32_t width = LittleInt32(header + 26);
  const int32_t height = LittleInt32(header + 30);
  const int32_t depth = LittleInt32(header + 34);
  const uint32_t declaredFrames = LittleUInt32(header + 38);
  const std::string observer = FieldText(header + 42, kTextFieldSize);
  const std::string instrument = FieldText(header + 82, kTextFieldSize);
  const std::string telescope = FieldText(header + 122, kTextFieldSize);
  const uint64_t dateTime = LittleUInt64(header + 162);
  const uint64_t dateTimeUtc = LittleUInt64(header + 170);

  const bool bayer = colorId >= 8 && colorId <= 19;
  const bool rgb = colorId == kColorRgb || colorId == kColorBgr;
  if (colorId != kColorMono && !bayer && !rgb) {
    error = "Unsupported SER ColorID " + std::to_string(colorId) + ": only 0 (mono), 8 to 19 (Bayer), 100 (RGB) and "
            "101 (BGR) are read";
    return nullptr;
  }
  if (byteOrder != 0 && byteOrder != 1) {
    error = "Invalid SER LittleEndian field " + std::to_string(byteOrder) + ": it must be 0 or 1";
    return nullptr;
  }
  if (depth < 1 || depth > 16) {
    error = "Unsupported SER PixelDepthPerPlane " + std::to_string(depth) + ": 1 to 16 bits are read";
    return nullptr;
  }
  // The product is taken in int64 so that two sides of 65535 cannot overflow before the kMaxPixels
  // limit of 2^28 pixels is applied.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels) {
    error = "Unsupported SER image size " + std::to_string(width) + " x " + std::to_string(height) +
            ": each side must lie in 1 to 65535 and the frame hold at most " + std::to_string(kMaxPixels) +
            " pixels";
    return nullptr;
  }
  layout->colorId = colorId;
  layout->bigEndian = byteOrder == 1;
  layout->width = static_cast<uint32_t>(width);
  layout->height = static_cast<uint32_t>(height);
  layout->declaredDepth = static_cast<uint32_t>(depth);
  // Depths 1 to 8 are stored as one byte per sample, and 9 to 16 as two.
  layout->storedBitDepth = depth <= 8 ? 8 : 16;
  layout->planes = rgb ? 3 : 1;
  // A 640 x 480 RGB frame at 12 bits takes 640 * 480 * 3 * 2 = 1843200 bytes; frameBytes cannot be
  // 0, since every factor was checked above.
  layout->frameBytes = int64_t{width} * height * layout->planes * (layout->storedBitDepth / 8);

  // Only whole frames count: a file holding the header and 2.5 frames opens with 2.
  const int64_t wholeFrames = (fileSize - kHeaderSize) / layout->frameBytes;
  if (wholeFrames == 0) {
    error = "The SER video holds no whole frame: FrameCount says " + std::to_string(declaredFrames) + ", a frame of " +
            std::to_string(width) + " x " + std::to_string(height) + " takes " +
            std::to_string(layout->frameBytes) + " bytes and the file has " + std::to_string(fileSize - kHeaderSize) +
            " after the header";
    return nullptr;
  }
  std::vector<std::string>& notes = layout->notes;
  if (declaredFrames == 0) {
    // A recording that stopped before its trailer was written leaves the
    // count at 0 with its frames in place.
    layout->frameCount = static_cast<uint32_t>(std::min<int64_t>(wholeFrames, std::numeric_limits<int32_t>::max()));
    notes.push_back("FrameCount says 0 but the file holds " + std::to_string(layout->frameCount) +
                    " whole frames; they are opened without times");
  } else if (declaredFrames > wholeFrames) {
    // The trailer's position follows from the declared count, which the file cannot hold here, so
    // no times are read.
    layout->frameCount = static_cast<uint32_t>(wholeFrames);
    notes.push_back("FrameCount says " + std::to_string(declaredFrames) + " but the file holds " +
                    std::to_string(wholeFrames) + " whole frames; the frame times are not read");
  } else {
    layout->frameCount = declaredFrames;
    // The trailer holds one 8-byte tick count per declared frame, starting right after the last
    // frame.
    const int64_t trailerOffset = kHeaderSize + int64_t{declaredFrames} * layout->frameBytes;
    const int64_t trailerBytes = int64_t{declaredFrames} * 8;
    const int64_t after = fileSize - trailerOffset;
    if (after >= trailerBytes) {
      uint8_t first[8];
      if (!reader->ReadAt(trailerOffset, first, sizeof first, error)) return nullptr;
      int64_t timestamp = 0;
      const uint64_t ticks = LittleUInt64(first);
      // Only the first time is checked: if it is 0 or outside the int64 nanosecond range, no frame
      // gets times. Later times are checked one by one in ReadFrame.
      if (ticks != 0 && TicksToTimestamp(ticks, timestamp)) {
        layout->trailerOffset = trailerOffset;
      } else {
        notes.push_back("The time of the first frame in the trailer is " + std::to_string(ticks) +
                        " ticks, not a date; the frame times are unknown");
      }
      if (after > trailerBytes) {
        notes.push_back(std::to_string(after - trailerBytes) + " bytes after the frames and their times are not read");
      }
    } else if (after == 0) {
      notes.push_back("The file has no trailer of frame times; the frame times are unknown");
    } else {
      notes.push_back("The trailer of frame times is cut short (" + std::to_string(after) + " of " +
                      std::to_string(trailerBytes) + " bytes); the frame times are unknown");
    }
  }
  if (rgb) {
    notes.push_back(std::string(colorId == kColorRgb ? "RGB" : "BGR") +
                    " frames shown as luminance (Rec. 709: 0.2126 R + 0.7152 G + 0.0722 B)");
  } else if (bayer) {
    notes.push_back("Bayer frames (" + ColorName(colorId) + ") shown as their raw values, not debayered");
  }
  notes.push_back("SER stores no exposure: exposure and mid-exposure time are unknown");

  // Entries keep the header's field order, with the raw value first and a readable form beside it.
  auto& entries = layout->header;
  entries.emplace_back("FileID", kFileId);
  entries.emplace_back("LuID", std::to_string(luId));
  entries.emplace_back("ColorID", std::to_string(colorId) + " (" + ColorName(colorId) + ")");
  entries.emplace_back("LittleEndian", std::to_string(byteOrder) +
                                           (byteOrder == 1 ? " (big-endian data)" : " (little-endian data)"));
  entries.emplace_back("ImageWidth", std::to_string(width));
  entries.emplace_back("ImageHeight", std::to_string(height));
  entries.emplace_back("PixelDepthPerPlane", std::to_string(depth));
  entries.emplace_back("FrameCount", std::to_string(declaredFrames));
  entries.emplace_back("Observer", observer);
  entries.emplace_back("Instrument", instrument);
  entries.emplace_back("Telescope", telescope);
  // A time of 0 is shown as the bare number, without a date.
  entries.emplace_back("DateTime", std::to_string(dateTime) + (dateTime != 0 ? " (" + TicksText(dateTime) + ")" : ""));
  entries.emplace_back("DateTime_UTC",
                       std::to_string(dateTimeUtc) + (dateTimeUtc != 0 ? " (" + TicksText(dateTimeUtc) + " UTC)" : ""));
  return reader;
}

// The new reader shares the parsed layout and gets its own descriptor, an empty scratch buffer and
// an empty window of times.
std::unique_ptr<SerReader> SerReader::Reopen(std::string& error) const {
  const int fd = ::open(layout_->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + layout_->path + " again: " + SystemText(errno);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::unique_ptr<SerReader>(new SerReader(layout_, fd));
}

bool SerReader::ReadAt(int64_t offset, void* buffer, size_t size, std::string& error) const {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    // pread takes its offset explicitly and leaves the descriptor's file position alone; short
    // reads are continued, and reads interrupted by a signal are retried.
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "Cannot read " + layout_->path + ": " + SystemText(errno);
      return false;
    }
    // A zero-byte read means the file ends before the requested range does; without this check the
    // loop would never finish.
    if (got == 0) {
      error = "Cannot read " + layout_->path + ": the file ends at byte " + std::to_string(offset + int64_t(done)) +
              " (was it cut while open?)";
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool SerReader::ReadFrame(uint32_t index, AdvFrame& out, std::string& error) {
  const Layout& layout = *layout_;
  if (index >= layout.frameCount) {
    error = "Frame " + std::to_string(index) + " is out of range: the video has " + std::to_string(layout.frameCount) +
            " frames";
    return false;
  }
  const size_t pixelCount = size_t{layout.width} * layout.height;
  // Frames lie back to back after the header: frame 2 of 1843200-byte frames starts at 178 + 2 *
  // 1843200 = 3686578.
  const int64_t offset = kHeaderSize + int64_t{index} * layout.frameBytes;
  SizeForFrame(out.pixels, pixelCount);
  // 16-bit mono is the only layout whose stored samples already are the output values, so it skips
  // the scratch buffer.
  if (layout.planes == 1 && layout.storedBitDepth == 16) {
    // Straight into the frame: one read and, for the other byte order, one
    // pass.
    if (!ReadAt(offset, out.pixels.data(), pixelCount * 2, error)) return false;
    // Swapped only when the file's byte order differs from the host's.
    if (layout.bigEndian != (std::endian::native == std::endian::big)) {
      SampleConversion::SwapByteOrder(out.pixels.data(), pixelCount);
    }
  } else {
    const size_t pixelBytes = size_t{layout.planes} * (layout.storedBitDepth / 8);
    // A 16-bit RGB pixel takes 6 bytes, so a piece holds 262144 / 6 = 43690 pixels; with 8-bit
    // mono it holds 262144.
    const size_t piecePixels = std::max<size_t>(1, kPieceBytes / pixelBytes);
    // Sized for one piece, or for the whole frame if that is smaller; scratch_ is kept and reused
    // across frames.
    scratch_.resize(std::min(pixelCount, piecePixels) * pixelBytes);
    for (size_t first = 0; first < pixelCount; first += piecePixels) {
      const size_t count = std::min(piecePixels, pixelCount - first);
      if (!ReadAt(offset + static_cast<int64_t>(first * pixelBytes), scratch_.data(), count * pixelBytes, error)) {
        return false;
      }
      ConvertPixels(scratch_.data(), count, out.pixels.data() + first);
    }
  }
  // Times are reset before the trailer is consulted, so that a reused frame never keeps the
  // previous frame's times.
  out.frameIndex = static_cast<int32_t>(index);
  out.startTimestamp = 0;
  out.midTimestamp = 0;
  out.exposure = 0;
  if (layout.trailerOffset >= 0) {
    uint64_t ticks = 0;
    if (!TicksOf(index, ticks, error)) return false;
    int64_t timestamp = 0;
    // Ticks outside the int64 nanosecond range leave the start time at 0 instead of failing the
    // read.
    if (TicksToTimestamp(ticks, timestamp)) out.startTimestamp = timestamp;
  }
  return true;
}

void SerReader::ConvertPixels(const uint8_t* bytes, size_t count, uint16_t* values) const {
  const Layout& layout = *layout_;
  if (layout.planes == 1) {
    // 16-bit mono is read straight into the frame: one plane here is 8-bit.
    SampleConversion::Widen(bytes, values, count);
    return;
  }
  const bool wide = layout.storedBitDepth == 16;
  // n counts samples, not pixels; 16-bit samples are assembled in the file's byte order, whatever
  // the host's.
  auto sample = [&](size_t n) -> uint32_t {
    if (!wide) return bytes[n];
    const uint8_t a = bytes[2 * n];
    const uint8_t b = bytes[2 * n + 1];
    return layout.bigEndian ? uint32_t{a} << 8 | b : uint32_t{b} << 8 | a;
  };
  const bool bgr = layout.colorId == kColorBgr;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t first = sample(3 * i);
    const uint32_t green = sample(3 * i + 1);
    const uint32_t last = sample(3 * i + 2);
    const uint32_t red = bgr ? last : first;
    const uint32_t blue = bgr ? first : last;
    // The weights are scaled by 10000, and adding 5000 rounds to nearest: white at 255, 255, 255
    // gives (10000 * 255 + 5000) / 10000 = 255.
    values[i] = static_cast<uint16_t>((2126 * red + 7152 * green + 722 * blue + 5000) / 10000);
  }
}

bool SerReader::TicksOf(uint32_t index, uint64_t& ticks, std::string& error) {
  // The trailer is read again only when index falls outside the cached window; on the first call
  // the window is empty and starts at index.
  if (index < timesFirst_ || index - timesFirst_ >= times_.size()) {
    // Forwards the window starts at the frame; stepping backwards it ends
    // there, so that neither direction reads the trailer again every frame.
    uint32_t first = index;
    // Moving back from a window that starts at 5000 to frame 4999 reads frames 904 to 4999, so the
    // next 4095 backward steps are served from memory.
    if (!times_.empty() && index < timesFirst_) first = index + 1 > kTimesAtOnce ? index + 1 - kTimesAtOnce : 0;
    // Clamped at the last frame; first never exceeds index, which ReadFrame keeps below
    // frameCount, so count is at least 1.
    const uint32_t count = std::min(kTimesAtOnce, layout_->frameCount - first);
    times_.clear();
    timesBytes_.resize(size_t{count} * 8);
    if (!ReadAt(layout_->trailerOffset + int64_t{first} * 8, timesBytes_.data(), timesBytes_.size(), error)) {
      return false;
    }
    for (uint32_t k = 0; k < count; ++k) times_.push_back(LittleUInt64(timesBytes_.data() + size_t{k} * 8));
    timesFirst_ = first;
  }
  ticks = times_[index - timesFirst_];
  return true;
}

}  // namespace libtavrinfile
