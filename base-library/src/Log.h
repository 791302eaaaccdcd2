#pragma once

#include <cstdint>
#include <cstdio>

namespace libtavrinbase {

// Writes one line "YYYY-MM-DD hh:mm:ss.mmm  text" (UTC) to the log stream and
// flushes it. `text` already starts with its level letter and a blank
// ("I ", "W " or "E "). Does nothing, not even read the clock, while no log
// stream is attached. Safe to call from any thread; lines never interleave.
void Log(const char* text);

// Attaches the stream that Log writes to; null detaches it. The stream is not
// owned. Once this returns, no line is being written to the previous stream,
// so the caller may close it.
void SetLogStream(std::FILE* stream);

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
