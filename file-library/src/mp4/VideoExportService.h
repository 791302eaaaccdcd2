#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace libtavrinfile {

// Encodes the MP4 target of an export: one progressive H.264 stream with
// square pixels at the average bit rate asked for, fed with the player's
// rendering of every frame and that frame's sample time and duration.
//
// Result codes: 0 success, negative failure. Every negative code is an
// FFmpeg error code (an errno value or one of FFmpeg's own tags), so
// ErrorText turns it into FFmpeg's message.
//
// H.264 in 4:2:0 needs even sizes: an odd width or height is padded by
// repeating the last column or row, and the stored size is the padded one.
class VideoExportService {
 public:
  VideoExportService();
  VideoExportService(const VideoExportService&) = delete;
  VideoExportService& operator=(const VideoExportService&) = delete;
  // Releases everything without finishing the file: an export stopped
  // before Close leaves an MP4 that players cannot read.
  virtual ~VideoExportService();

  // Creates the MP4 file at `path` (UTF-8) and prepares the encoder for
  // width x height frames. The nominal frame rate is 1000 / frameIntervalMs;
  // an interval of 0 ms (sources faster than 1000 frames per second) is
  // taken as 1 ms. bitRate is in bits per second. A second call starts over
  // with a new file, leaving the first one unfinished.
  [[nodiscard]] int32_t Initialize(const std::string& path, uint32_t width, uint32_t height, uint32_t frameIntervalMs,
                     uint32_t bitRate);

  // Encodes one frame: width x height pixels 0x00RRGGBB (the top byte is
  // ignored), the frame's last row first, as the player's rendering with
  // bottomUp gives them. sampleTime and duration are in 100-ns units. Sample
  // times must increase; one that does not is moved to just after the
  // previous frame so that the file stays playable. A duration that is not
  // positive is taken as the nominal frame interval.
  [[nodiscard]] int32_t WriteVideoFrame(const uint32_t* pixels, int64_t sampleTime, int64_t duration);

  // Drains the encoder and finishes the file so that readers see its
  // duration and frame count. Returns 0, or the first failure of the drain,
  // the trailer or the final writes. Does nothing and returns 0 when nothing
  // is open.
  [[nodiscard]] int32_t Close();

  bool IsOpen() const;
  // The size stored in the file: the frame size rounded up to even numbers.
  uint32_t EncodedWidth() const;
  uint32_t EncodedHeight() const;

  // The x264 speed preset used for every export.
  static const char* EncoderPreset();
  // FFmpeg's text for one of its error codes (also for the codes this class
  // returns for invalid arguments).
  static std::string ErrorText(int32_t code);

 private:
  struct Encoder;

  int32_t Fail(int32_t code);
  int32_t SendAndDrain(bool flush);

  std::unique_ptr<Encoder> encoder_;
};

}  // namespace libtavrinfile
