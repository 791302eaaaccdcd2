/*
 * Reads one FITS file's image header through cfitsio. The file is first checked with stat, so its
 * size can bound the frames later. The header is then opened as a disk file and the first HDU with
 * image axes is picked. Its type, size, cards, data offset, scaling, row order and times are
 * checked and copied into a FitsImageHeader. Each failure returns false with a sentence in
 * `error`, while softer findings go into `notes`. Read clears the header and, when cfitsio is not
 * reentrant, holds a process-wide lock for the whole read.
 */
#include "FitsImageHeader.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>
#include <mutex>

#include "FitsTime.h"

namespace libtavrinfile {

namespace {

// An image extension is looked for this far when the primary array is empty.
constexpr int kMaxHdus = 16;

// Joins cfitsio's own text for `status` with the number itself, so a message stays specific even
// when the text is generic.
std::string CfitsioText(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return std::string(text) + " (cfitsio status " + std::to_string(status) + ")";
}

// A card's value without the quotes of a string and its trailing blanks.
std::string ValueText(const char* value) {
  std::string text(value);
  // Only a value enclosed in quotes is unquoted; numbers and logicals pass through apart from
  // trailing blanks. For example 'IT''S  ' becomes IT'S.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, text.size() - 2);
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
      unescaped += text[i];
      // A doubled quote inside the string stands for one quote, so the second one is skipped.
      if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
    }
    text = unescaped;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The first card with the key wins when a key repeats. The pointer points into `cards`, so it
// holds only while that vector is not changed; ReadHeader adds no cards after it starts looking
// keys up.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& cards, const char* key) {
  for (const auto& card : cards)
    if (card.first == key) return &card.second;
  return nullptr;
}

// cfitsio built without thread support shares state between open files.
std::mutex& CfitsioLock() {
  // A function-local static, so the mutex is built on first use and shared by every call.
  static std::mutex lock;
  return lock;
}

// Closes the file on every path out.
struct FitsFile {
  fitsfile* file = nullptr;
  // The status is local because a close failure after a read has nothing left to report to.
  ~FitsFile() {
    int status = 0;
    if (file != nullptr) fits_close_file(file, &status);
  }
};

bool ReadHeader(const std::string& path, FitsImageHeader& header, std::string& error) {
  struct stat info {};
  // stat gives the size used below to count whole frames, and rejects directories and devices
  // before cfitsio sees them.
  if (::stat(path.c_str(), &info) != 0) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "Cannot open " + path + ": not a regular file";
    return false;
  }
  const int64_t fileSize = info.st_size;
  FitsFile fits;
  int status = 0;
  // The disk-file call takes the name as it is: no filters or extension
  // syntax in brackets, which file names of a series may contain.
  if (fits_open_diskfile(&fits.file, path.c_str(), READONLY, &status) != 0) {
    error = "Not a FITS file this reader takes: " + path + ": " + CfitsioText(status);
    return false;
  }
  int naxis = 0;
  fits_get_img_dim(fits.file, &naxis, &status);
  // An empty primary array (NAXIS 0) makes the reader step through at most 15 further HDUs, taking
  // the first image HDU whose NAXIS is not 0. If the limit is reached with NAXIS still 0, the
  // NAXIS check below reports it.
  for (int hdu = 1; status == 0 && naxis == 0 && hdu < kMaxHdus; ++hdu) {
    int type = 0;
    if (fits_movrel_hdu(fits.file, 1, &type, &status) != 0) break;
    if (type == IMAGE_HDU) fits_get_img_dim(fits.file, &naxis, &status);
  }
  // Running past the last HDU ends with END_OF_FILE, which here means no HDU holds image axes, not
  // that the file is damaged.
  if (status == END_OF_FILE) {
    status = 0;
    error = "The FITS file holds no image: " + path;
    return false;
  }
  if (status != 0) {
    error = "Cannot read the FITS header of " + path + ": " + CfitsioText(status);
    return false;
  }
  if (fits_is_compressed_image(fits.file, &status) != 0) {
    error = "Tile-compressed FITS images are not read: " + path;
    return false;
  }
  int bitpix = 0;
  // The third size starts at 1 so that a 2-D image counts as one plane in the size check and the
  // plane count.
  LONGLONG sizes[3] = {0, 0, 1};
  fits_get_img_type(fits.file, &bitpix, &status);
  // NAXIS is checked before reading three sizes, so a 1-D or 4-D array is refused with its own
  // message.
  if (naxis < 2 || naxis > 3) {
    error = "Unsupported FITS image: NAXIS " + std::to_string(naxis) + " (2 for an image, 3 for a cube are read)";
    return false;
  }
  fits_get_img_sizell(fits.file, 3, sizes, &status);
  if (status != 0) {
    error = "Cannot read the FITS image size of " + path + ": " + CfitsioText(status);
    return false;
  }
  if (bitpix != BYTE_IMG && bitpix != SHORT_IMG) {
    error = "Unsupported FITS BITPIX " + std::to_string(bitpix) +
            ": only 8 and 16 (with BZERO 32768 for unsigned data) are read";
    return false;
  }
  // Each side is limited to kMaxSide and the product to kMaxPixels before any buffer is sized from
  // them. frameBytes below therefore stays within 2^29.
  if (sizes[0] < 1 || sizes[1] < 1 || sizes[0] > FitsImageHeader::kMaxSide || sizes[1] > FitsImageHeader::kMaxSide ||
      sizes[0] * sizes[1] > FitsImageHeader::kMaxPixels || sizes[2] < 1) {
    error = "Unsupported FITS image size " + std::to_string(sizes[0]) + " x " + std::to_string(sizes[1]) +
            (naxis == 3 ? " x " + std::to_string(sizes[2]) : std::string()) +
            ": each side must lie in 1 to 65535 and a frame hold at most " +
            std::to_string(FitsImageHeader::kMaxPixels) + " pixels";
    return false;
  }
  header.width = static_cast<uint32_t>(sizes[0]);
  header.height = static_cast<uint32_t>(sizes[1]);
  header.bitpix = bitpix;
  header.frameBytes = sizes[0] * sizes[1] * (bitpix / 8);

  // Every card of the image's header, in order.
  int keyCount = 0;
  // Cards are read by position, so `cards` keeps the file's order and any repeated keys.
  fits_get_hdrspace(fits.file, &keyCount, nullptr, &status);
  for (int n = 1; status == 0 && n <= keyCount; ++n) {
    char key[FLEN_KEYWORD] = {};
    char value[FLEN_VALUE] = {};
    char comment[FLEN_COMMENT] = {};
    if (fits_read_keyn(fits.file, n, key, value, comment, &status) != 0) break;
    std::string text = ValueText(value);
    // When cfitsio gives no value at all, the comment text stands in. A blank-keyed card with
    // nothing in it is dropped by the next line.
    if (text.empty() && *value == '\0') text = comment;  // COMMENT, HISTORY and blank-valued cards
    if (*key == '\0' && text.empty()) continue;
    header.cards.emplace_back(key, text);
  }
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  // dataStart is the byte offset of this HDU's data, which may follow earlier HDUs.
  fits_get_hduaddrll(fits.file, &headStart, &dataStart, &dataEnd, &status);
  if (status != 0) {
    error = "Cannot read the FITS header of " + path + ": " + CfitsioText(status);
    return false;
  }
  header.dataOffset = dataStart;
  const auto& cards = header.cards;

  double bscale = 1.0;
  double bzero = 0.0;
  if (const std::string* text = Find(cards, "BSCALE")) bscale = std::strtod(text->c_str(), nullptr);
  if (const std::string* text = Find(cards, "BZERO")) bzero = std::strtod(text->c_str(), nullptr);
  // Only BSCALE 1 and a whole BZERO of at most 65536 in size pass. With these, a pixel is its
  // stored integer plus BZERO, with no fractions.
  if (bscale != 1.0 || std::fabs(bzero) > 65536.0 || bzero != std::floor(bzero)) {
    error = "Unsupported FITS scaling BSCALE " + std::to_string(bscale) + ", BZERO " + std::to_string(bzero) +
            ": only BSCALE 1 with a whole BZERO is read";
    return false;
  }
  header.bzero = static_cast<int64_t>(bzero);
  // For BITPIX 16 with BZERO 32768 the range is -32768 + 32768 = 0 to 32767 + 32768 = 65535, and
  // no note is added. With BZERO 0 the lowest value is -32768, which adds the clamping note.
  const int64_t lowest = (bitpix == BYTE_IMG ? 0 : -32768) + header.bzero;
  const int64_t highest = (bitpix == BYTE_IMG ? 255 : 32767) + header.bzero;
  if (lowest < 0 || highest > 65535) {
    header.notes.push_back("BITPIX " + std::to_string(bitpix) + " with BZERO " + std::to_string(header.bzero) +
                           " can hold values outside 0 to 65535: they are shown clamped to that range");
  }
  // Any value other than TOP-DOWN, or no ROWORDER card, leaves bottom-up as the stored row order.
  if (const std::string* order = Find(cards, "ROWORDER")) header.topDown = *order == "TOP-DOWN";

  // A cube's frames are whatever whole frames the file holds.
  const int64_t available = fileSize > dataStart ? fileSize - dataStart : 0;
  // Example: a 100 x 100 16-bit image has frameBytes 20000. Data starting at byte 2880 in a
  // 42880-byte file gives 40000 / 20000 = 2 whole frames. If NAXIS3 says 5, planes becomes 2 and a
  // note says so.
  const int64_t wholeFrames = available / header.frameBytes;
  if (wholeFrames == 0) {
    error = "The FITS file is cut short: its image needs " + std::to_string(header.frameBytes) +
            " bytes from byte " + std::to_string(dataStart) + ", the file has " + std::to_string(fileSize) + " bytes";
    return false;
  }
  const int64_t declared = naxis == 3 ? sizes[2] : 1;
  // The int32 limit keeps the plane count usable as a signed frame index downstream.
  header.planes = static_cast<uint32_t>(std::min<int64_t>({declared, wholeFrames, int64_t{std::numeric_limits<int32_t>::max()}}));
  if (declared > wholeFrames) {
    header.notes.push_back("NAXIS3 says " + std::to_string(declared) + " but the file holds " +
                           std::to_string(wholeFrames) + " whole frames");
  }

  // The start: DATE-OBS (or DATE-BEG), with TIME-OBS or UT where the date
  // stands alone.
  const std::string* date = Find(cards, "DATE-OBS");
  if (date == nullptr) date = Find(cards, "DATE-BEG");
  if (date != nullptr) {
    const std::string* time = Find(cards, "TIME-OBS");
    if (time == nullptr) time = Find(cards, "UT");
    // The date card is first parsed as a full date and time. Only if that fails is it joined with
    // TIME-OBS or UT.
    header.hasStart = FitsTime::ParseDateTime(*date, header.start) ||
                      (time != nullptr && FitsTime::ParseDateAndTime(*date, *time, header.start));
    if (!header.hasStart) header.notes.push_back("DATE-OBS '" + *date + "' is not a date and time: times unknown");
  } else {
    header.notes.push_back("No DATE-OBS or DATE-BEG: times unknown");
  }
  const std::string* exposure = Find(cards, "EXPTIME");
  if (exposure == nullptr) exposure = Find(cards, "EXPOSURE");
  // An unparsable EXPTIME is reset to -1 so that DATE-END may still supply the exposure below.
  if (exposure != nullptr && !FitsTime::ParseSeconds(*exposure, header.exposure)) {
    header.exposure = -1;
    header.notes.push_back("EXPTIME '" + *exposure + "' is not a number of seconds");
  }
  int64_t end = 0;
  const std::string* endText = Find(cards, "DATE-END");
  // A cube's DATE-END closes its last frame, so it dates no single exposure.
  if (header.exposure < 0 && header.hasStart && header.planes == 1 && endText != nullptr &&
      FitsTime::ParseDateTime(*endText, end) && end >= header.start) {
    // Reached only for a single-plane file with a known start, no usable EXPTIME, and a DATE-END
    // not earlier than the start.
    header.exposure = end - header.start;
  }
  const std::string* average = Find(cards, "DATE-AVG");
  // DATE-AVG is kept only when it parses; otherwise hasMid stays false and the reader derives a
  // mid time.
  header.hasMid = average != nullptr && FitsTime::ParseDateTime(*average, header.mid);
  return true;
}

}  // namespace

bool FitsImageHeader::Read(const std::string& path, FitsImageHeader& header, std::string& error) {
  // The header is reset first, so a failed read leaves no fields from an earlier call.
  header = FitsImageHeader{};
  if (fits_is_reentrant() != 0) return ReadHeader(path, header, error);
  // Without a reentrant cfitsio, reads from different threads run one at a time under this lock.
  std::lock_guard<std::mutex> guard(CfitsioLock());
  return ReadHeader(path, header, error);
}

}  // namespace libtavrinfile
