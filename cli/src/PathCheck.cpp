#include "PathCheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "FileAccess.h"
#include "InputEcho.h"

namespace {

// Long enough for any path a person types; a longer one is cut in the echo.
constexpr size_t kPathEchoLimit = 200;

}  // namespace

CLI::Validator PathCheck::Recording() {
  auto check = [](std::string& path) -> std::string {
    if (path.empty()) return "needs a file name, not an empty one";
    // The reader refuses the same things with the same words.
    struct stat status {};
    errno = 0;
    int problem = 0;
    if (::stat(path.c_str(), &status) != 0) {
      problem = errno != 0 ? errno : EIO;
    } else if (S_ISDIR(status.st_mode)) {
      problem = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
      problem = FileAccess::kNotRegularFile;
    }
    if (problem == 0) return {};
    return InputEcho::Quoted(path, kPathEchoLimit) + ": " + FileAccess::OpenFailureText(problem);
  };
  return CLI::Validator(check, "FILE");
}

CLI::Validator PathCheck::Target() {
  auto check = [](std::string& path) -> std::string {
    return path.empty() ? "needs a file name, not an empty one" : std::string();
  };
  return CLI::Validator(check, "");
}
