#include "AdvIndexRecovery.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <utility>

#include "ByteOrder.h"
#include "FileAccess.h"
#include "IRecoveryProgress.h"

namespace libtavrinfile {

using libtavrinbase::LoadLittleEndian;

namespace {

// Bytes after a magic that hold the stream id and the start timestamp.
constexpr int64_t kFieldsAfterMagic = 9;
// Bytes after a magic up to and including the data length: stream id, start
// timestamp, second timestamp, data length.
constexpr int64_t kRecordHeadAfterMagic = 21;
// A data length counts the layout number and the frame byte too.
constexpr uint32_t kDataLengthOverhead = 2;
constexpr size_t kLargeBlock = size_t{4} << 20;
constexpr size_t kProbeBlock = 64;

// Buffered forward reader over a FileAccess that knows its file position and
// can start over at any position. After a repositioning it reads a small
// probe first and grows its reads while scanning goes on, so that the fast
// method touches little more than the bytes around each expected frame.
class BlockReader {
 public:
  // No read asks for more than the file holds, so a small file gets a
  // buffer of its own size rather than a full large block.
  explicit BlockReader(FileAccess& access)
      : access_(access),
        capacity_(std::clamp(static_cast<size_t>(std::max<int64_t>(access.size(), 0)), kProbeBlock, kLargeBlock)),
        buffer_(new uint8_t[capacity_]),
        nextRead_(capacity_) {}

  bool Reposition(int64_t position) {
    end_ = cursor_ = 0;
    nextRead_ = std::min(kProbeBlock, capacity_);
    if (!access_.Seek(position)) return false;
    filePosition_ = position;
    return true;
  }

  // Position of the next byte to be consumed.
  int64_t position() const { return filePosition_ - static_cast<int64_t>(end_ - cursor_); }

  // Makes at least one unconsumed byte available; false at the end of the
  // file. With `skipHoles`, a long search steps over the holes of a sparse
  // file instead of reading their zeros (see TakeSkippedHole).
  bool Fill(bool skipHoles = false) {
    if (cursor_ < end_) return true;
    if (skipHoles && nextRead_ == kLargeBlock) {
      const int64_t data = access_.NextDataPosition(filePosition_);
      if (data > filePosition_) {
        if (!access_.Seek(data)) return false;
        filePosition_ = data;
        skippedHole_ = true;
      }
    }
    const size_t got = access_.ReadSome(buffer_.get(), nextRead_);
    nextRead_ = std::min(nextRead_ * 16, capacity_);
    cursor_ = 0;
    end_ = got;
    filePosition_ += static_cast<int64_t>(got);
    return got > 0;
  }

  // True once after a Fill that stepped over a hole.
  bool TakeSkippedHole() { return std::exchange(skippedHole_, false); }

  const uint8_t* data() const { return buffer_.get(); }
  size_t cursor() const { return cursor_; }
  size_t end() const { return end_; }
  void Advance(size_t count) { cursor_ += count; }

  // Reads `count` bytes in full; false at the end of the file.
  bool Read(uint8_t* out, size_t count) {
    while (count > 0) {
      if (!Fill()) return false;
      const size_t n = std::min(count, end_ - cursor_);
      std::memcpy(out, buffer_.get() + cursor_, n);
      cursor_ += n;
      out += n;
      count -= n;
    }
    return true;
  }

 private:
  FileAccess& access_;
  size_t capacity_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t cursor_ = 0;
  size_t end_ = 0;
  size_t nextRead_;
  int64_t filePosition_ = 0;
  bool skippedHole_ = false;
};

// Hands the scan's position to the progress receiver at the rate it asked
// for, with strictly increasing byte counts, and remembers a cancel.
class ProgressGate {
 public:
  ProgressGate(IRecoveryProgress* progress, int64_t fileSize)
      : progress_(progress),
        fileSize_(std::max<int64_t>(fileSize, 0)),
        step_(progress != nullptr ? std::max<int64_t>(progress->BytesBetweenReports(), 1) : 1) {}

  // Reports `position` when the scan has moved far enough since the last
  // report (the first call always reports). False once cancelled.
  bool Pass(int64_t position, size_t framesFound) {
    if (progress_ == nullptr || cancelled_) return !cancelled_;
    const int64_t reached = std::clamp<int64_t>(position, 0, fileSize_);
    if (reported_ >= 0 && reached - reported_ < step_) return true;
    return Report(reached, framesFound);
  }

  // The closing report at the end of the file, unless that has been reported.
  bool Finish(size_t framesFound) {
    if (progress_ == nullptr || cancelled_) return !cancelled_;
    if (reported_ >= fileSize_) return true;
    return Report(fileSize_, framesFound);
  }

  bool cancelled() const { return cancelled_; }

 private:
  bool Report(int64_t reached, size_t framesFound) {
    reported_ = reached;
    cancelled_ = !progress_->OnRecoveryProgress(reached, fileSize_, static_cast<int64_t>(framesFound));
    return !cancelled_;
  }

  IRecoveryProgress* progress_;
  int64_t fileSize_;
  int64_t step_;
  int64_t reported_ = -1;
  bool cancelled_ = false;
};

// The byte automaton of the magic FF 22 01 EE: a byte that does not continue
// the sequence is dropped, never examined again as a possible start, so
// FF FF 22 01 EE is not a magic. Returns true with the automaton reset when
// the last byte of a magic has been consumed.
class MagicMatcher {
 public:
  // Also false when `gate` reports a cancel; every block read passes it.
  bool FindNext(BlockReader& reader, ProgressGate& gate, size_t framesFound) {
    static constexpr uint8_t kMagic[4] = {0xFF, 0x22, 0x01, 0xEE};
    while (reader.Fill(true)) {
      if (!gate.Pass(reader.position(), framesFound)) return false;
      // A hole is zeros, and a zero byte breaks any sequence begun.
      if (reader.TakeSkippedHole()) state_ = 0;
      const uint8_t* data = reader.data();
      size_t i = reader.cursor();
      const size_t end = reader.end();
      while (i < end) {
        if (state_ == 0) {
          const void* hit = std::memchr(data + i, 0xFF, end - i);
          if (hit == nullptr) {
            i = end;
            break;
          }
          i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) + 1;
          state_ = 1;
          continue;
        }
        if (data[i++] == kMagic[state_]) {
          if (++state_ == 4) {
            state_ = 0;
            reader.Advance(i - reader.cursor());
            return true;
          }
        } else {
          state_ = 0;
        }
      }
      reader.Advance(i - reader.cursor());
    }
    return false;
  }

 private:
  int state_ = 0;
};

// Milliseconds since the first frame for the trace: truncated toward zero,
// then to 32 bits. The difference can reach 2^64 ns, far beyond int32, and
// converting such a double straight to int32 is undefined.
int32_t TraceMilliseconds(uint64_t sinceFirst) {
  const auto milliseconds = static_cast<uint64_t>(static_cast<double>(sinceFirst) / 1000000.0);
  return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

}  // namespace

std::vector<AdvIndexEntry> AdvIndexRecovery::Scan(FileAccess& access, int64_t start, bool fast) {
  trace_.Print("index table missing; trying to recover...\n");

  cancelled_ = false;
  std::vector<AdvIndexEntry> entries;
  BlockReader reader(access);
  MagicMatcher matcher;
  ProgressGate gate(progress_, access.size());
  if (!gate.Pass(start, 0)) return Cancel(!entries.empty());
  if (!reader.Reposition(start)) return entries;

  int64_t firstTimestamp = 0;

  while (matcher.FindNext(reader, gate, entries.size())) {
    const int64_t p = reader.position();  // just after the magic
    uint8_t fields[kRecordHeadAfterMagic];
    if (!reader.Read(fields, kFieldsAfterMagic)) break;  // a magic in the last bytes: fields unreadable

    if (!entries.empty()) {
      // The previous record reaches up to this one's magic.
      AdvIndexEntry& last = entries.back();
      last.byteCount = static_cast<uint32_t>(p - 4 - last.frameOffset);
      trace_.Print("len = %u\n", last.byteCount);
    }

    const uint8_t streamId = fields[0];
    const int64_t timestamp = LoadLittleEndian<int64_t>(fields + 1);
    if (entries.empty()) firstTimestamp = timestamp;
    const uint64_t sinceFirst = static_cast<uint64_t>(timestamp) - static_cast<uint64_t>(firstTimestamp);
    trace_.Print("- found image # %d at offset = %lld, time (ms) = %d, stream ID = %d, ",
                 static_cast<int>(entries.size()), static_cast<long long>(p), TraceMilliseconds(sinceFirst),
                 streamId);

    AdvIndexEntry entry;
    entry.elapsed = static_cast<int64_t>(sinceFirst / 100);
    entry.frameOffset = p - 4;
    entries.push_back(entry);

    if (fast) {
      // The record states where its pixel data ends: the scan goes on from
      // there, so neither a frame of another size nor a magic-like run inside
      // the pixels can mislead it. A length that no frame of this file can
      // have, or that reaches past the end, is not trusted: the scan then
      // goes on byte by byte right after the fields, as the slow method does.
      const size_t rest = kRecordHeadAfterMagic - kFieldsAfterMagic;
      if (!reader.Read(fields + kFieldsAfterMagic, rest)) {
        if (!reader.Reposition(p + kFieldsAfterMagic)) break;
        continue;
      }
      const uint32_t dataLength = LoadLittleEndian<uint32_t>(fields + kRecordHeadAfterMagic - 4);
      const int64_t pixelsEnd = p + kRecordHeadAfterMagic + static_cast<int64_t>(dataLength);
      const bool plausible = dataLength >= kDataLengthOverhead && dataLength <= largestDataLength_ &&
                             pixelsEnd <= access.size();
      if (!reader.Reposition(plausible ? pixelsEnd : p + kFieldsAfterMagic)) break;
    }
  }

  if (gate.cancelled()) return Cancel(!entries.empty());

  if (!entries.empty()) {
    AdvIndexEntry& last = entries.back();
    last.byteCount = static_cast<uint32_t>(access.size() - last.frameOffset);
    trace_.Print("len = %u\n", last.byteCount);
  }
  if (!gate.Finish(entries.size())) return Cancel(false);
  return entries;
}

std::vector<AdvIndexEntry> AdvIndexRecovery::Cancel(bool lineOpen) {
  // The trace line of the last frame found waits for its length.
  trace_.Print("%srecovery cancelled\n", lineOpen ? "\n" : "");
  cancelled_ = true;
  return {};
}

}  // namespace libtavrinfile
