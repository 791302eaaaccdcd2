#pragma once

#include <cstdint>
#include <memory>

#include <QString>

namespace libtavrinbase {
class RotatingLogFile;
}

// The program's log: the library's warnings and errors (export failures,
// frames left out, the encoder's complaints) and the program's own notes go
// to a small file in the user's state folder, where they outlive the
// message boxes. A folder that cannot be written costs only the file: the
// program runs on without one.
class ApplicationLog {
 public:
  static constexpr const char* kFileName = "tavrin-video-tools.log";
  // Past this the file is rotated, keeping one previous file beside it.
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 20;

  explicit ApplicationLog(uint64_t maxBytes = kMaxBytes);
  ApplicationLog(const ApplicationLog&) = delete;
  ApplicationLog& operator=(const ApplicationLog&) = delete;
  // Detaches the file from the library's log, then closes it.
  ~ApplicationLog();

  // Makes the folder, opens the file and attaches it, then logs a first line
  // naming the program and version. False when the folder or the file cannot
  // be made; nothing is attached then.
  bool Start();

  // The open log file; empty while there is none.
  QString filePath() const;
  // The folder the log is kept in (or would be).
  const QString& folder() const { return folder_; }
  // One line for the About box: where the log of `log` is, or why there is
  // none; null stands for a program that keeps no log.
  static QString Describe(const ApplicationLog* log);

  // The user's state folder for this program (by the organisation and
  // application names); where the platform has none, its local data folder.
  static QString DefaultFolder();

 private:
  uint64_t maxBytes_;
  QString folder_;
  std::unique_ptr<libtavrinbase::RotatingLogFile> file_;
};
