#include "VideoExportService.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace libtavrinfile {

namespace {

// "veryfast" encodes 1920 x 1080 about three times as fast as x264's default
// "medium" and looks nearly the same at the export's bit rates; a 15000-frame
// recording takes minutes instead of the better part of an hour.
constexpr const char* kPreset = "veryfast";
// Sample times and durations arrive in 100-ns units.
constexpr AVRational kTimeBase = {1, 10000000};
constexpr int64_t kTicksPerMs = 10000;
// Frames larger than this are refused before any buffer is sized from them.
constexpr uint32_t kMaxSide = 16384;

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
// Closes the output without writing a trailer: used when an export is
// abandoned or a later step of the set-up fails.
struct FormatDeleter {
  void operator()(AVFormatContext* format) const {
    if (format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

// FFmpeg and x264 report through av_log; their warnings and errors go to the
// application log like everything else, the chatter is dropped.
void ForwardFfmpegLog(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) return;
  thread_local int printPrefix = 1;
  char line[1024];
  av_log_format_line2(context, level, format, arguments, line, sizeof(line), &printPrefix);
  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  if (line[0] == '\0') return;
  const std::string text = std::string(level <= AV_LOG_ERROR ? "E " : "W ") + line;
  libtavrinbase::Log(text.c_str());
}

void RouteFfmpegLogOnce() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(ForwardFfmpegLog); });
}

uint32_t RoundUpToEven(uint32_t value) { return value + (value & 1u); }

}  // namespace

struct VideoExportService::Encoder {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t paddedWidth = 0;
  uint32_t paddedHeight = 0;
  int64_t nominalDuration = 0;
  int64_t lastPts = -1;
  std::unique_ptr<AVFormatContext, FormatDeleter> format;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
  AVStream* stream = nullptr;  // owned by format
  std::unique_ptr<SwsContext, ScalerDeleter> scaler;
  std::unique_ptr<AVFrame, FrameDeleter> picture;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  // Odd sizes only: the frame turned upright with its last column and row
  // repeated, which the colour conversion then reads.
  std::vector<uint32_t> paddedPixels;
  // The encoder reorders frames and its packets carry no duration; the
  // durations handed in are looked up by presentation time.
  std::unordered_map<int64_t, int64_t> durations;
};

VideoExportService::VideoExportService() = default;

VideoExportService::~VideoExportService() = default;

bool VideoExportService::IsOpen() const { return encoder_ != nullptr; }

uint32_t VideoExportService::EncodedWidth() const { return encoder_ ? encoder_->paddedWidth : 0; }

uint32_t VideoExportService::EncodedHeight() const { return encoder_ ? encoder_->paddedHeight : 0; }

const char* VideoExportService::EncoderPreset() { return kPreset; }

std::string VideoExportService::ErrorText(int32_t code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

int32_t VideoExportService::Fail(int32_t code) {
  encoder_.reset();
  return code;
}

int32_t VideoExportService::Initialize(const std::string& path, uint32_t width, uint32_t height,
                                       uint32_t frameIntervalMs, uint32_t bitRate) {
  encoder_.reset();
  RouteFfmpegLogOnce();
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || bitRate == 0 || path.empty()) {
    return AVERROR(EINVAL);
  }
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) return AVERROR_ENCODER_NOT_FOUND;

  encoder_ = std::make_unique<Encoder>();
  Encoder& e = *encoder_;
  e.width = width;
  e.height = height;
  e.paddedWidth = RoundUpToEven(width);
  e.paddedHeight = RoundUpToEven(height);
  // 0 ms would be an infinite frame rate; the upper bound keeps the rate a
  // valid fraction.
  const uint32_t intervalMs = std::clamp<uint32_t>(frameIntervalMs, 1, std::numeric_limits<int32_t>::max());
  e.nominalDuration = static_cast<int64_t>(intervalMs) * kTicksPerMs;

  AVFormatContext* format = nullptr;
  int result = avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
  if (result < 0) return Fail(result);
  e.format.reset(format);

  e.codec.reset(avcodec_alloc_context3(h264));
  e.picture.reset(av_frame_alloc());
  e.packet.reset(av_packet_alloc());
  e.stream = avformat_new_stream(format, nullptr);
  if (!e.codec || !e.picture || !e.packet || e.stream == nullptr) return Fail(AVERROR(ENOMEM));

  AVCodecContext& c = *e.codec;
  c.width = static_cast<int>(e.paddedWidth);
  c.height = static_cast<int>(e.paddedHeight);
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.time_base = kTimeBase;
  c.framerate = AVRational{1000, static_cast<int>(intervalMs)};
  c.bit_rate = bitRate;
  c.sample_aspect_ratio = AVRational{1, 1};
  c.field_order = AV_FIELD_PROGRESSIVE;
  c.color_range = AVCOL_RANGE_MPEG;
  c.colorspace = AVCOL_SPC_SMPTE170M;
  c.color_primaries = AVCOL_PRI_SMPTE170M;
  c.color_trc = AVCOL_TRC_SMPTE170M;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // FFmpeg's default is one thread; x264 then leaves every other core idle.
  c.thread_count = 0;

  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", kPreset, 0);
  result = avcodec_open2(&c, h264, &options);
  av_dict_free(&options);
  if (result < 0) return Fail(result);

  result = avcodec_parameters_from_context(e.stream->codecpar, &c);
  if (result < 0) return Fail(result);
  e.stream->time_base = kTimeBase;
  e.stream->avg_frame_rate = c.framerate;
  e.stream->sample_aspect_ratio = c.sample_aspect_ratio;

  result = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (result < 0) return Fail(result);
  result = avformat_write_header(format, nullptr);
  if (result < 0) return Fail(result);
  if (format->pb->error < 0) return Fail(format->pb->error);

  e.picture->format = c.pix_fmt;
  e.picture->width = c.width;
  e.picture->height = c.height;
  result = av_frame_get_buffer(e.picture.get(), 0);
  if (result < 0) return Fail(result);
  // Same size in and out: the scaler only converts BGR0 to 4:2:0.
  e.scaler.reset(sws_getContext(c.width, c.height, AV_PIX_FMT_BGR0, c.width, c.height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!e.scaler) return Fail(AVERROR(ENOMEM));
  if (e.paddedWidth != width || e.paddedHeight != height) {
    e.paddedPixels.resize(static_cast<size_t>(e.paddedWidth) * e.paddedHeight);
  }
  return 0;
}

int32_t VideoExportService::WriteVideoFrame(const uint32_t* pixels, int64_t sampleTime, int64_t duration) {
  if (!encoder_ || pixels == nullptr) return AVERROR(EINVAL);
  Encoder& e = *encoder_;

  // The rows arrive bottom-up: the picture is read from its last stored row
  // backwards, so that it comes out upright.
  const uint8_t* source = nullptr;
  int sourceStride = 0;
  if (e.paddedPixels.empty()) {
    source = reinterpret_cast<const uint8_t*>(pixels + static_cast<size_t>(e.height - 1) * e.width);
    sourceStride = -static_cast<int>(e.width * 4);
  } else {
    for (uint32_t row = 0; row < e.paddedHeight; ++row) {
      const uint32_t sourceRow = e.height - 1 - std::min(row, e.height - 1);
      uint32_t* target = e.paddedPixels.data() + static_cast<size_t>(row) * e.paddedWidth;
      std::memcpy(target, pixels + static_cast<size_t>(sourceRow) * e.width, e.width * 4u);
      if (e.paddedWidth != e.width) target[e.width] = target[e.width - 1];
    }
    source = reinterpret_cast<const uint8_t*>(e.paddedPixels.data());
    sourceStride = static_cast<int>(e.paddedWidth * 4);
  }

  int result = av_frame_make_writable(e.picture.get());
  if (result < 0) return result;
  const uint8_t* const planes[1] = {source};
  const int strides[1] = {sourceStride};
  sws_scale(e.scaler.get(), planes, strides, 0, static_cast<int>(e.paddedHeight), e.picture->data,
            e.picture->linesize);

  const int64_t pts = std::max(sampleTime, e.lastPts + 1);
  e.lastPts = pts;
  e.durations[pts] = duration > 0 ? duration : e.nominalDuration;
  e.picture->pts = pts;
  result = avcodec_send_frame(e.codec.get(), e.picture.get());
  if (result < 0) return result;
  return SendAndDrain(false);
}

// Moves every packet the encoder has ready into the file; with flush, the
// encoder is told that no more frames come and is emptied.
int32_t VideoExportService::SendAndDrain(bool flush) {
  Encoder& e = *encoder_;
  if (flush) {
    const int result = avcodec_send_frame(e.codec.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF) return result;
  }
  for (;;) {
    int result = avcodec_receive_packet(e.codec.get(), e.packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    if (result < 0) return result;
    const auto duration = e.durations.find(e.packet->pts);
    if (duration != e.durations.end()) {
      e.packet->duration = duration->second;
      e.durations.erase(duration);
    }
    e.packet->stream_index = e.stream->index;
    av_packet_rescale_ts(e.packet.get(), e.codec->time_base, e.stream->time_base);
    result = av_interleaved_write_frame(e.format.get(), e.packet.get());
    if (result < 0) return result;
    if (e.format->pb->error < 0) return e.format->pb->error;
  }
}

int32_t VideoExportService::Close() {
  if (!encoder_) return 0;
  Encoder& e = *encoder_;
  int32_t result = SendAndDrain(true);
  const int trailer = av_write_trailer(e.format.get());
  if (result == 0 && trailer < 0) result = trailer;
  if (result == 0 && e.format->pb->error < 0) result = e.format->pb->error;
  const int closed = avio_closep(&e.format->pb);
  if (result == 0 && closed < 0) result = closed;
  encoder_.reset();
  return result;
}

}  // namespace libtavrinfile
