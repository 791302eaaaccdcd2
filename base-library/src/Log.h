#pragma once

#include <cstdint>
#include <cstdio>

namespace libtavrinbase {

// Writes one line "YYYY-MM-DD hh:mm:ss.mmm  text" (UTC, the milliseconds
// truncated; "unknown  text" for a clock outside 1717..2302) to the attached
// log stream or sink and flushes it. `text` already starts with its level letter
// and a blank ("I ", "W " or "E "). Does nothing, not even read the clock,
// while nothing is attached. Safe to call from any thread; lines never
// interleave.
void Log(const char* text);

// Attaches the stream that Log writes to, in place of any stream or sink;
// null detaches it. The stream is not owned. Once this returns, no line is
// being written to the previous stream, so the caller may close it.
void SetLogStream(std::FILE* stream);

// A destination for log lines that needs more than a plain stream, such as a
// file that is kept small. WriteLine is called with the logger's lock held,
// one call per line, so an implementation needs no lock of its own for what
// it does there.
class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // The line is `stamp` (time stamp and the two blanks after it), then
  // `text`, then a newline. Must not throw.
  virtual void WriteLine(const char* stamp, const char* text) = 0;
};

// Attaches `sink` (not owned) in place of any stream or sink; null detaches.
// Once this returns, the previous sink or stream receives no more lines.
void SetLogSink(ILogSink* sink);

// A moment as the logger sees it: seconds since 2010-01-01 00:00:00 UTC and
// the nanoseconds within that second (0..999,999,999).
struct LogTime {
  int64_t secondsSince2010 = 0;
  int64_t nanoseconds = 0;
};

using LogClock = LogTime (*)();

// The system clock in UTC, with the resolution the platform offers.
LogTime SystemLogClock();

// Replaces the time source of log lines (null restores SystemLogClock) and
// returns the previous one. Meant for tests that need fixed time stamps.
LogClock SetLogClock(LogClock clock);

}  // namespace libtavrinbase
