/*
 * Builds one fixed small recording for the command-line tests: a 4 x 3 image with two main frames,
 * one calibration frame, three layouts, tag lists with repeated keys and bytes above 0x7F, and
 * status values of every type the builder writes. Description() only fills an AdvFileSpec, so a
 * test can alter it before Write() passes it to AdvFileBuilder::Build and saves the bytes. Write()
 * returns the built image, so tests can read its recorded offsets. The pixel helpers give the
 * expected images, and Sha256OfPixels hashes them for comparison with what the tool reports.
 */
#include "SmallRecording.h"

#include <openssl/sha.h>

#include "AdvFileBuilder.h"

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvLayoutSpec;
using libtavrinfile::AdvStatusValueSpec;

std::vector<uint16_t> SmallRecording::Frame0Samples() {
  // Values above 255 with distinct bytes, so a swapped byte order shows.
  return {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0xFFFE};
}

// Samples fill region 0 and then region 1, row by row: the first four go to rows 0-1, columns 0-1,
// and the last four go to rows 1-2, columns 2-3, so 0x090A lands at row 1, column 2.
std::vector<uint16_t> SmallRecording::Frame0Pixels() {
  // Region 0: rows 0-1, columns 0-1; region 1: rows 1-2, columns 2-3.
  return {0x0102, 0x0304, 0,      0,       //
          0x0506, 0x0708, 0x090A, 0x0B0C,  //
          0,      0,      0x0D0E, 0xFFFE};
}

std::vector<uint16_t> SmallRecording::Frame1Pixels() {
  // Twelve words, one per pixel of the 4 x 3 image, including both ends of the 16-bit range (0 and
  // 65535).
  return {1200, 1250, 1190, 65535, 1300, 40000, 1211, 0, 1200, 1201, 1202, 1203};
}

AdvFileSpec SmallRecording::Description() {
  AdvFileSpec description;
  description.version = 2;
  // The builder picks each stream's default frame count by name: MAIN gets frames.size() (2) and
  // CALIBRATION gets calibrationFrames.size() (1).
  description.streams = {{"MAIN"}, {"CALIBRATION"}};
  description.streams[0].value1 = 10'000'000;
  description.streams[0].value2 = 7;
  description.streams[1].value1 = -5;
  description.streams[1].value2 = 3;
  description.width = kWidth;
  description.height = kHeight;
  description.bitsPerPixel = 12;

  // Region 1 starts at row 1, column 2, which matches the layout of Frame0Pixels.
  const AdvFileBuilder::Region regions[] = {{0, 0, 2, 2}, {1, 2, 2, 2}};
  // Layout 1 is the one frame 0 and the dark frame name through layoutNumber; its tags are the
  // nine ROI tags plus one extra key.
  AdvLayoutSpec roiLayout{1, 5, 16, AdvFileBuilder::RoiTags(regions)};
  roiLayout.tags.push_back({"CUSTOM", "x"});
  // Frame 1 names layout 2 and carries a Lagarith16 payload coded from Frame1Pixels.
  AdvLayoutSpec lagarithLayout{2, 0, 16, {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}}};
  AdvLayoutSpec quickLzLayout{7, 1, 8, {{"SECTION-DATA-COMPRESSION", "QUICKLZ"}}};
  description.layouts = {roiLayout, lagarithLayout, quickLzLayout};

  // WriteTags writes tags in vector order, so both DUP entries reach the file, "first" before
  // "second".
  description.imageTags = {{"IMAGE-BITPIX", "16"},
                           {"DUP", "first"},
                           {"CAF\xC9", "na\xEFve \x80\xFF"},
                           {"DUP", "second"},
                           {"Q", "quote\" back\\ ctl\x01"}};
  // A tag's position in this list is the tagIndex that frame status values use, and its number is
  // the type. For example, Id at index 2 has type 3, so frame 0 writes 1 << 40 as eight bytes,
  // while Mode (index 3, type 0) keeps only the low byte of -128.
  description.statusTags = {{"Gain", 4}, {"Temp", 1}, {"Id", 3}, {"Mode", 0}, {"Offset", 2}, {"Msg", 5}, {"Weird", 7}};
  // AUTHOR appears twice so that repeated metadata keys are both stored.
  description.systemMetadata = {{"AUTHOR", "me"}, {"OBSERVER", "J. M\xFCller"}, {"AUTHOR", "you"}};

  AdvFrameSpec frame0;
  frame0.streamId = 3;
  frame0.startTimestamp = kFirstStart;
  frame0.secondTimestamp = -77;
  frame0.layoutNumber = 1;
  frame0.frameByte = 9;
  // Eight 16-bit samples give a 16-byte payload, so the default dataLength written is 18.
  frame0.payload = AdvFileBuilder::RawPayload16(Frame0Samples());
  frame0.frameValue = 0xDEADBEEF;
  // The mid timestamp lies half the 40,000,000 exposure after the start.
  frame0.midTimestamp = kFirstStart + 20'000'000;
  frame0.exposure = 40'000'000;
  // Stored out of tag order, as a frame may; the type-7 tag has no value bytes.
  frame0.status = {AdvStatusValueSpec::Text(5, "Caf\xE9"),
                   AdvStatusValueSpec::Real(0, 0.5f),
                   {6, 7, 0, 0.0f, {}},
                   AdvStatusValueSpec::Integer(1, 1, -1),
                   AdvStatusValueSpec::Integer(2, 3, int64_t{1} << 40),
                   AdvStatusValueSpec::Integer(3, 0, -128),
                   AdvStatusValueSpec::Integer(4, 2, -42)};
  frame0.indexElapsed = 0;
  // Explicit index values replace the ones WriteEntryList would compute from where the frame was
  // written.
  frame0.indexByteCount = 777;

  AdvFrameSpec frame1;
  // Forty million units after frame 0, so the elapsed value derived by dividing by 100 would be
  // 400000, the same as the value set below.
  frame1.startTimestamp = kFirstStart + 40'000'000;
  frame1.layoutNumber = 2;
  frame1.payload = AdvFileBuilder::Lagarith16Payload(Frame1Pixels(), kWidth, kHeight);
  frame1.midTimestamp = kFirstStart + 60'000'000;
  frame1.exposure = 40'000'000;
  // Frame 1 carries only two status values, and the text one is empty.
  frame1.status = {AdvStatusValueSpec::Integer(2, 3, 5), AdvStatusValueSpec::Text(5, "")};
  frame1.indexElapsed = 400000;
  frame1.indexByteCount = 888;

  AdvFrameSpec dark;
  // The calibration index measures elapsed time from its own first frame, so this earlier start
  // does not affect the main list.
  dark.startTimestamp = kFirstStart - 1'000'000'000;
  dark.layoutNumber = 1;
  // Eight samples of 100 fill the two 2 x 2 regions of layout 1.
  dark.payload = AdvFileBuilder::RawPayload16(std::vector<uint16_t>(8, 100));
  dark.indexElapsed = 12;
  dark.indexByteCount = 99;

  description.frames = {frame0, frame1};
  description.calibrationFrames = {dark};
  return description;
}

libtavrinfile::AdvFileImage SmallRecording::Write(const AdvFileSpec& description, const std::string& path) {
  // Build does all the serialising; WriteTo only saves the bytes to the path.
  libtavrinfile::AdvFileImage image = AdvFileBuilder::Build(description);
  image.WriteTo(path);
  return image;
}

std::string SmallRecording::Sha256OfPixels(const std::vector<uint16_t>& pixels) {
  std::vector<unsigned char> bytes;
  // Low byte first, so the hash depends on the pixel values and not on the host's byte order.
  for (uint16_t pixel : pixels) {
    bytes.push_back(static_cast<unsigned char>(pixel & 0xFF));
    bytes.push_back(static_cast<unsigned char>(pixel >> 8));
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  // Each digest byte becomes two lowercase hex digits, high nibble first, giving 64 characters.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0xF]);
  }
  return hex;
}
