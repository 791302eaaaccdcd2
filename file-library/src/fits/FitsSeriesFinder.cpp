/*
 * Collects the files of a numbered series. Find splits the file name around its last run of digits
 * and lists the folder once, mapping each number spelled with the same zero padding to its path.
 * It then walks upward from the opened number until the first absent one. Files numbered past that
 * gap are only counted into the note. A folder that cannot be listed stops the listing at the
 * failure, so the series may be just the given path.
 */
#include "FitsSeriesFinder.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

namespace libtavrinfile {

namespace {

// Longer numbers are taken as part of the name.
constexpr size_t kMaxDigits = 9;

// Pads to `width` but never truncates: 7 at width 5 gives name00007.fit, while 100000 gives
// name100000.fit, which lets a series run past 99999.
std::string Numbered(const std::string& prefix, uint64_t number, size_t width, const std::string& suffix) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return prefix + digits + suffix;
}

}  // namespace

std::vector<std::string> FitsSeriesFinder::Find(const std::string& path, std::string& note) {
  note.clear();
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string name = file.filename().string();
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])) == 0) --end;
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1])) != 0) --begin;
  // No digits, or more than kMaxDigits, means no series; the cap also keeps every number well
  // inside what stoull can return.
  if (begin == end || end - begin > kMaxDigits) return {path};
  const std::string prefix = name.substr(0, begin);
  const std::string suffix = name.substr(end);
  const size_t width = end - begin;
  const uint64_t first = std::stoull(name.substr(begin, end - begin));

  // The numbers present, from one listing of the folder rather than a
  // probe per number.
  std::map<uint64_t, std::string> present;
  std::error_code failed;
  // A bare file name lists the working folder.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, failed), last; !failed && it != last; it.increment(failed)) {
    const std::string other = it->path().filename().string();
    // The length test leaves at least one character between prefix and suffix, so the number part
    // checked below is never empty.
    if (other.size() <= prefix.size() + suffix.size() || other.compare(0, prefix.size(), prefix) != 0 ||
        other.compare(other.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = other.substr(prefix.size(), other.size() - prefix.size() - suffix.size());
    if (digits.size() > kMaxDigits) continue;
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!allDigits) continue;
    const uint64_t number = std::stoull(digits);
    // Only the spelling the series uses: zero-padded to its width.
    if (other != Numbered(prefix, number, width, suffix)) continue;
    std::error_code notFile;
    if (!it->is_regular_file(notFile)) continue;
    present.emplace(number, (folder / other).string());
  }
  std::vector<std::string> files{path};
  uint64_t next = first + 1;
  // Stops at the first absent number and leaves `next` on it: opened at 3 with 4, 5 and 7 present,
  // files gets 3, 4 and 5, and next is 6.
  for (auto found = present.find(next); found != present.end(); found = present.find(++next))
    files.push_back(found->second);
  // `next` is absent, so upper_bound yields the first number past the gap, 7 in the example,
  // counted as one later file; numbers below the opened one are never counted.
  const auto later = present.upper_bound(next);
  if (later != present.end()) {
    const auto count = static_cast<size_t>(std::distance(later, present.end()));
    note = "The series ends at " + fs::path(files.back()).filename().string() + ": " +
           Numbered(prefix, next, width, suffix) + " is missing; " + std::to_string(count) +
           " later file(s) of the same name from " + fs::path(later->second).filename().string() +
           " on are not opened";
  }
  return files;
}

}  // namespace libtavrinfile
