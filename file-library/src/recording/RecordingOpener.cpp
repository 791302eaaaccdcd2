/*
 * Picks a recording reader from a file's first bytes, never from its name. Detect reads up to 16
 * bytes and compares them with each format's known start. Open then passes the path to the
 * matching reader's own Open, and a file that matches no format gets the shared not-a-recording
 * text.
 */
#include "RecordingOpener.h"

#include <cstdint>
#include <cstring>

#include "AdvRecording.h"
#include "FileAccess.h"
#include "FitsRecording.h"
#include "SerRecording.h"

namespace libtavrinfile {

namespace {

// The ADV file magic as stored (the little-endian 32-bit value 0x46545346).
constexpr char kAdvMagic[] = "FSTF";
constexpr char kSerId[] = "LUCAM-RECORDER";
// The first card of every FITS file, keyword and value indicator.
constexpr char kFitsStart[] = "SIMPLE  =";

// A file shorter than the prefix never matches, so a tiny or empty file comes out as kUnknown and
// is not misread.
bool StartsWith(const uint8_t* bytes, size_t count, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return count >= length && std::memcmp(bytes, prefix, length) == 0;
}

}  // namespace

bool RecordingOpener::Detect(const std::string& path, Format& format, std::string& error) {
  FileAccess access;
  if (!access.OpenForReading(path)) {
    error = "Cannot open " + path + ": " + FileAccess::OpenFailureText(access.openError());
    return false;
  }
  uint8_t start[16] = {};
  const size_t count = access.ReadSome(start, sizeof start);
  // Only an open failure makes Detect return false; no match still returns true with kUnknown, so
  // a caller can tell an unreadable file from an unrecognised one.
  format = Format::kUnknown;
  if (StartsWith(start, count, kAdvMagic)) {
    format = Format::kAdv;
  } else if (StartsWith(start, count, kSerId)) {
    format = Format::kSer;
  } else if (StartsWith(start, count, kFitsStart)) {
    format = Format::kFits;
  }
  return true;
}

std::unique_ptr<IRecording> RecordingOpener::Open(const std::string& path, std::string& error) {
  Format format = Format::kUnknown;
  if (!Detect(path, format, error)) return nullptr;
  switch (format) {
    case Format::kAdv:
      return AdvRecording::Open(path, error);
    case Format::kSer:
      return SerRecording::Open(path, error);
    case Format::kFits:
      return FitsRecording::Open(path, error);
    case Format::kUnknown:
      break;
  }
  error = NotARecordingText(path);
  return nullptr;
}

std::string RecordingOpener::NotARecordingText(const std::string& path) {
  return path + " is not a recording this program can open (ADV, SER or FITS)";
}

}  // namespace libtavrinfile
