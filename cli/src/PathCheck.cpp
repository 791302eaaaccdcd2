#include "PathCheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "InputEcho.h"

namespace {

// Long enough for any path a person types; a longer one is cut in the echo.
constexpr size_t kPathEchoLimit = 200;

}  // namespace

CLI::Validator PathCheck::Recording() {
  auto check = [](std::string& path) -> std::string {
    if (path.empty()) return "needs a file name, not an empty one";
    struct stat status {};
    errno = 0;
    if (::stat(path.c_str(), &status) != 0) {
      const int error = errno != 0 ? errno : EIO;
      return InputEcho::Quoted(path, kPathEchoLimit) + ": " + std::strerror(error);
    }
    if (S_ISDIR(status.st_mode)) return InputEcho::Quoted(path, kPathEchoLimit) + ": " + std::strerror(EISDIR);
    if (!S_ISREG(status.st_mode)) return InputEcho::Quoted(path, kPathEchoLimit) + ": not a regular file";
    return {};
  };
  return CLI::Validator(check, "FILE");
}

CLI::Validator PathCheck::Target() {
  auto check = [](std::string& path) -> std::string {
    return path.empty() ? "needs a file name, not an empty one" : std::string();
  };
  return CLI::Validator(check, "");
}
