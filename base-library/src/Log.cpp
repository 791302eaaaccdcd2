#include "Log.h"

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <string>

#include "Semaphore.h"
#include "UtcTime.h"

namespace libtavrinbase {
namespace {

// 2010-01-01 00:00:00 UTC in seconds since 1970-01-01 00:00:00 UTC.
constexpr int64_t kUnixSecondsAt2010 = 1'262'304'000;

// A plain stream, as SetLogStream attaches it.
class StreamSink final : public ILogSink {
 public:
  std::FILE* stream = nullptr;

  void WriteLine(const char* stamp, const char* text) override {
    std::fputs(stamp, stream);
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
  }
};

// Changed only under the logger's lock.
StreamSink streamSink;
std::atomic<ILogSink*> logSink{nullptr};
std::atomic<LogClock> logClock{&SystemLogClock};

// Created by the first SetLogStream, before any stream can be seen by Log.
// A function-local static makes that creation safe against concurrent calls.
Semaphore& LogLock() {
  static Semaphore lock;
  return lock;
}

}  // namespace

LogTime SystemLogClock() {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
  // floor keeps the nanoseconds non-negative even for instants before 1970.
  const auto wholeSeconds = floor<seconds>(sinceEpoch);
  LogTime time;
  time.secondsSince2010 = wholeSeconds.count() - kUnixSecondsAt2010;
  time.nanoseconds = (sinceEpoch - wholeSeconds).count();
  return time;
}

LogClock SetLogClock(LogClock clock) { return logClock.exchange(clock != nullptr ? clock : &SystemLogClock); }

void SetLogStream(std::FILE* stream) {
  Semaphore& lock = LogLock();
  lock.Lock();
  streamSink.stream = stream;
  logSink.store(stream != nullptr ? &streamSink : nullptr);
  lock.Unlock();
}

void SetLogSink(ILogSink* sink) {
  Semaphore& lock = LogLock();
  lock.Lock();
  logSink.store(sink);
  lock.Unlock();
}

void Log(const char* text) {
  // The usual case: nothing attached. Leave before touching the clock or lock.
  if (logSink.load() == nullptr) {
    return;
  }

  const LogTime now = logClock.load()();
  // A clock beyond the dates a timestamp can hold (before 1717 or after
  // 2302) is said to be unknown rather than given a made-up date.
  // Out of memory, the line still goes out, without its time.
  const std::optional<UtcTime> utc = UtcTime::FromSeconds(now.secondsSince2010, now.nanoseconds);
  std::string stamp;
  try {
    if (utc) stamp = utc->Iso(3, UtcTime::Fraction::kTruncated, ' ') + "  ";
  } catch (const std::bad_alloc&) {
    stamp.clear();
  }
  static const std::string kUnknownStamp = std::string(UtcTime::kUnknown) + "  ";

  Semaphore& lock = LogLock();
  lock.Lock();
  // Read the sink again under the lock: it may have been detached (and its
  // stream closed by its owner) since the check above.
  if (ILogSink* sink = logSink.load()) {
    sink->WriteLine(stamp.empty() ? kUnknownStamp.c_str() : stamp.c_str(), text != nullptr ? text : "");
  }
  lock.Unlock();
}

}  // namespace libtavrinbase
