#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FitsHeaderData.h"
#include "IFileWriterAttributesProvider.h"

namespace libtavrinfile {

// Writes one frame as one FITS file: a primary header of 80-character cards
// padded with blanks to 2880 bytes, then the 16-bit data array (stored as
// signed values v - 32768, big-endian, with BZERO 32768 so that readers get
// the unsigned values back) zero-padded to a multiple of 2880 bytes. The
// rows are stored as FITS readers expect them: the picture's bottom row
// first.
//
// Nothing is thrown: Write returns false and ErrorText() starts with
// "Failed to open FITS file for writing." or "Failed to write FITS file.".
//
// Calling order: create; FillFitsHeader on GetHeaderData(); Write; destroy.
class FitsWriter {
 public:
  static constexpr size_t kBlockSize = 2880;
  static constexpr size_t kCardSize = 80;
  // Larger images are refused before anything is allocated.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;

  // The provider is not owned; the writer keeps it for its caller.
  FitsWriter(std::string path, IFileWriterAttributesProvider* provider);
  FitsWriter(const FitsWriter&) = delete;
  FitsWriter& operator=(const FitsWriter&) = delete;
  virtual ~FitsWriter();

  FitsHeaderData& GetHeaderData() { return *header_; }
  IFileWriterAttributesProvider* Provider() const { return provider_; }
  std::string GetPath() const { return path_; }

  // How the pixel buffer holds the image's rows. The file always stores
  // the frame's last (bottom) row first; a buffer that holds them top-down,
  // as a frame read from a recording does, is reversed on the way.
  enum class BufferRows { kLastRowFirst, kFirstRowFirst };

  // Writes header and data to a partial file beside the target and puts it
  // in the target's place once whole (see DurableFile). `pixels` holds
  // NAXIS1 x NAXIS2 values, the frame's last row first (as a display bitmap
  // does), and is written in its own order.
  // The header must give BITPIX 16 and positive sizes. A file that fails
  // part-way is removed; an earlier file of its name stays as it was.
  [[nodiscard]] bool Write(const uint16_t* pixels);
  // The same, converting the data in `scratch`, which keeps its memory for
  // the next file: a series of files then allocates once. With
  // kFirstRowFirst the buffer's rows are written in reverse order.
  [[nodiscard]] bool Write(const uint16_t* pixels, std::vector<uint8_t>& scratch,
                           BufferRows rows = BufferRows::kLastRowFirst);

  const std::string& ErrorText() const { return errorText_; }

  // The header block: the cards in their fixed order (empty values left
  // out), END, and blanks up to 2880 bytes. ROWORDER = 'BOTTOM-UP' follows
  // BZERO, since the data always starts with the frame's bottom row; EXPTIME
  // is a number card when its value is a number.
  static std::string HeaderCards(const FitsHeaderData& header);
  // One 80-character card. An empty value gives the keyword-only form; a
  // non-empty comment selects the number form (value right-aligned in 20
  // columns, cut to 20), an empty one the text form (value quoted, cut to
  // 68; a cut through a doubled quote drops its half). The comment's own
  // text is not written.
  static std::string FormatCard(const std::string& keyword, const std::string& value, const std::string& comment);
  // Whether `value` can stand as a number card's value: a FITS integer or
  // real of at most 20 characters.
  static bool IsNumber(const std::string& value);
  // Spelt in ASCII (AsciiTransliterator: é -> e, ß -> ss), quotes doubled,
  // then control characters dropped.
  static std::string SanitizeValue(const std::string& value);
  // The data block of a width x height image: rows in their own order (in
  // reverse order for kFirstRowFirst), each pixel as the big-endian bytes
  // of (v + 32768) mod 65536, zero-padded to a multiple of 2880 bytes. `out`
  // is resized as needed.
  static void ConvertData(const uint16_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
                          BufferRows rows = BufferRows::kLastRowFirst);

 private:
  static void WriteCard(std::string& block, const std::string& keyword, const std::string& value,
                        const std::string& comment);
  bool Fail(const std::string& message, const std::string& reason);

  IFileWriterAttributesProvider* provider_;  // not owned
  std::unique_ptr<FitsHeaderData> header_;
  std::string path_;
  std::string errorText_;
};

}  // namespace libtavrinfile
