#include "TempDir.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace tavrintest {

TempDir::TempDir() {
  // mkdtemp picks a name nobody else holds, even a folder left behind by a
  // crashed run of the same process id.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::filesystem::filesystem_error("cannot create a temp folder", pattern,
                                            std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavrintest
