#include "FitsWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "AsciiTransliterator.h"
#include "DurableFile.h"

namespace libtavrinfile {

namespace {

constexpr char kOpenFailed[] = "Failed to open FITS file for writing.";
constexpr char kWriteFailed[] = "Failed to write FITS file.";

constexpr size_t kMaxWritePiece = size_t{1} << 20;
constexpr size_t kNumberWidth = 20;
constexpr size_t kTextWidth = 68;

// The number-form cards carry a one-blank comment, the text-form cards none;
// the comment only picks the form.
const char kNumberForm[] = " ";
const char kTextForm[] = "";

// Value cards in the order they are written, each only when its value is set.
const char* const kValueKeywords[] = {"OBJECT",   "TELESCOP", "INSTRUME", "OBSERVER", "DATE-OBS",
                                      "DATE-END", "DATE-AVG", "SWCREATE", "YBINNING", "XBINNING",
                                      "TRUDEPTH", "GAIN",     "BITSHIFT", "EXTEND",   "EXPTIME",
                                      "CCD-TEMP", "IMAGETYP", "HISTORY"};
// Readers compute with these, so a value that is a number is written as one
// (a quoted one reaches astropy and its users as a string).
const char* const kNumericKeywords[] = {"EXPTIME"};

size_t PaddedSize(size_t size) { return (size + FitsWriter::kBlockSize - 1) / FitsWriter::kBlockSize * FitsWriter::kBlockSize; }

// Cuts a sanitized value to `width` characters. A cut through a doubled
// quote would leave a lone quote that ends the string early and unbalances
// the card, so that half goes too.
void CutKeepingQuotesPaired(std::string& value, size_t width) {
  if (value.size() <= width) return;
  value.resize(width);
  size_t quotes = 0;
  while (quotes < value.size() && value[value.size() - 1 - quotes] == '\'') ++quotes;
  if (quotes % 2 == 1) value.pop_back();
}

// `count` values as the big-endian bytes of v - 32768 (v with its top bit
// flipped). This conversion is most of the cost of a FITS file, so on
// little-endian hosts four values are flipped and byte-swapped at once in a
// 64-bit word.
void StoreBigEndianOffset(const uint16_t* source, uint8_t* bytes, size_t count) {
  size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kTopBits = 0x8000800080008000ull;
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    for (; x + 4 <= count; x += 4) {
      uint64_t word;
      std::memcpy(&word, source + x, sizeof word);
      word ^= kTopBits;
      word = ((word & kLowBytes) << 8) | ((word >> 8) & kLowBytes);
      std::memcpy(bytes + 2 * x, &word, sizeof word);
    }
  }
  for (; x < count; ++x) {
    const auto stored = static_cast<uint16_t>(source[x] ^ 0x8000u);
    bytes[2 * x] = static_cast<uint8_t>(stored >> 8);
    bytes[2 * x + 1] = static_cast<uint8_t>(stored);
  }
}

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

FitsWriter::FitsWriter(std::string path, IFileWriterAttributesProvider* provider)
    : provider_(provider), header_(std::make_unique<FitsHeaderData>()), path_(std::move(path)) {}

FitsWriter::~FitsWriter() = default;

std::string FitsWriter::SanitizeValue(const std::string& value) {
  std::string safe;
  safe.reserve(value.size() + 8);
  for (char c : AsciiTransliterator::ToAscii(value)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\'') {
      safe += "''";
    } else if (byte >= 0x20 && byte <= 0x7E) {
      safe += c;
    }
  }
  return safe;
}

bool FitsWriter::IsNumber(const std::string& value) {
  // [sign] digits [. digits] [E or D [sign] digits], at least one mantissa
  // digit, nothing else: the fixed-format integer and real forms.
  size_t at = 0;
  const auto digits = [&] {
    const size_t from = at;
    while (at < value.size() && value[at] >= '0' && value[at] <= '9') ++at;
    return at - from;
  };
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) ++at;
  size_t mantissa = digits();
  if (at < value.size() && value[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < value.size() && (value[at] == 'E' || value[at] == 'D')) {
    ++at;
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == value.size() && value.size() <= kNumberWidth;
}

std::string FitsWriter::FormatCard(const std::string& keyword, const std::string& value, const std::string& comment) {
  std::string card;
  WriteCard(card, keyword, value, comment);
  return card;
}

void FitsWriter::WriteCard(std::string& block, const std::string& keyword, const std::string& value,
                           const std::string& comment) {
  // The keyword left-aligned in 8 columns; a longer one is kept whole and
  // the card cut at 80 below.
  std::string card = keyword;
  if (card.size() < 8) card.resize(8, ' ');
  if (!value.empty()) {
    // Emptiness is judged before sanitizing: a value of control characters
    // still gets its (empty) form.
    std::string safe = SanitizeValue(value);
    if (comment.empty()) {
      CutKeepingQuotesPaired(safe, kTextWidth);
      card += "= '" + safe + "'";
    } else {
      CutKeepingQuotesPaired(safe, kNumberWidth);
      card += "= " + std::string(kNumberWidth - safe.size(), ' ') + safe + " /";
    }
  }
  card.resize(kCardSize, ' ');
  block += card;
}

std::string FitsWriter::HeaderCards(const FitsHeaderData& header) {
  std::string block;
  block.reserve(kBlockSize);
  WriteCard(block, "SIMPLE", "T", kNumberForm);
  WriteCard(block, "BITPIX", header.Get("BITPIX"), kNumberForm);
  WriteCard(block, "NAXIS", "2", kNumberForm);
  WriteCard(block, "NAXIS1", header.Get("NAXIS1"), kNumberForm);
  WriteCard(block, "NAXIS2", header.Get("NAXIS2"), kNumberForm);
  WriteCard(block, "BSCALE", "1.0", kNumberForm);
  WriteCard(block, "BZERO", "32768", kNumberForm);
  // FITS readers put the first stored row at the bottom, and not all of
  // them look at this card: the data is stored that way, and the card says
  // so for the readers that do.
  WriteCard(block, "ROWORDER", "BOTTOM-UP", kTextForm);
  for (const char* keyword : kValueKeywords) {
    const std::string value = header.Get(keyword);
    if (value.empty()) continue;
    const bool numeric = std::any_of(std::begin(kNumericKeywords), std::end(kNumericKeywords),
                                     [keyword](const char* k) { return std::strcmp(k, keyword) == 0; });
    WriteCard(block, keyword, value, numeric && IsNumber(value) ? kNumberForm : kTextForm);
  }
  WriteCard(block, "END", "", kTextForm);
  // At most 27 cards are ever written, well inside one block.
  block.resize(PaddedSize(block.size()), ' ');
  return block;
}

void FitsWriter::ConvertData(const uint16_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
                             BufferRows rows) {
  const size_t rowValues = static_cast<size_t>(width);
  const size_t dataSize = rowValues * static_cast<size_t>(height) * 2;
  const size_t total = PaddedSize(dataSize);
  if (out.size() != total) out.resize(total);
  uint8_t* target = out.data();
  for (int32_t row = 0; row < height; ++row) {
    // The file's first row is the picture's bottom row.
    const int32_t sourceRow = rows == BufferRows::kFirstRowFirst ? height - 1 - row : row;
    const uint16_t* source = pixels + static_cast<size_t>(sourceRow) * rowValues;
    StoreBigEndianOffset(source, target + static_cast<size_t>(row) * rowValues * 2, rowValues);
  }
  // The buffer may hold an earlier, larger image: the padding is cleared.
  std::memset(target + dataSize, 0, total - dataSize);
}

bool FitsWriter::Fail(const std::string& message, const std::string& reason) {
  errorText_ = message + " " + path_ + ": " + reason;
  return false;
}

bool FitsWriter::Write(const uint16_t* pixels) {
  std::vector<uint8_t> scratch;
  return Write(pixels, scratch);
}

bool FitsWriter::Write(const uint16_t* pixels, std::vector<uint8_t>& scratch, BufferRows rows) {
  errorText_.clear();
  const int32_t width = header_->GetNaxis1();
  const int32_t height = header_->GetNaxis2();
  const int32_t bitpix = header_->GetBitpix();
  // The data is always written as 16-bit values; any other header would
  // describe it wrongly.
  if (bitpix != 16) return Fail(kWriteFailed, "BITPIX must be 16, not \"" + header_->Get("BITPIX") + "\"");
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) {
    return Fail(kWriteFailed, "invalid image size " + header_->Get("NAXIS1") + " x " + header_->Get("NAXIS2"));
  }
  if (pixels == nullptr) return Fail(kWriteFailed, "no pixels");

  std::string headerBlock;
  try {
    headerBlock = HeaderCards(*header_);
    ConvertData(pixels, width, height, scratch, rows);
  } catch (const std::bad_alloc&) {
    return Fail(kWriteFailed, "out of memory");
  }

  libtavrinbase::DurableFile output;
  if (!output.Create(path_)) return Fail(kOpenFailed, Reason(output.error()));
  std::FILE* file = output.OpenStream();
  if (file == nullptr) return Fail(kOpenFailed, Reason(output.error()));
  // Two large writes; stdio's buffer would only add a copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  errno = 0;
  bool written = std::fwrite(headerBlock.data(), 1, headerBlock.size(), file) == headerBlock.size();
  // The data in pieces of at most 1 MiB: single writes of several megabytes
  // now and then stall in the kernel, pieces of this size did not.
  for (size_t done = 0; written && done < scratch.size();) {
    const size_t piece = std::min(scratch.size() - done, kMaxWritePiece);
    written = std::fwrite(scratch.data() + done, 1, piece, file) == piece;
    done += piece;
  }
  const int writeError = errno;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (!written) return Fail(kWriteFailed, Reason(writeError));
  if (!closed) return Fail(kWriteFailed, Reason(errno));
  if (!output.Commit()) return Fail(kWriteFailed, Reason(output.error()));
  return true;
}

}  // namespace libtavrinfile
