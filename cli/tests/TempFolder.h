#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system temp directory, removed with its contents
// when the object goes.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  virtual ~TempFolder();

  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};
