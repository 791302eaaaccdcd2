#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace libtavrinbase {

// Writes a file so that its target is replaced only by a complete one. The
// data goes to a hidden file beside the target, ".NAME.partial-XXXXXX";
// Commit syncs it to the disk, renames it over the target and syncs the
// folder. Until then an older file of the target's name stays exactly as it
// was: a failure, a Discard, the object's end without Commit or a fatal
// signal (see PartialFileCleanup) removes the partial file and nothing else.
// Of two writers to one target the one that commits last wins, whole.
//
// A target that is a link is replaced through the link: the file the link
// (or chain of links) ends at is the one replaced, beside itself, and the
// link stays. A target that exists but is not a regular file (a device such
// as /dev/null, a pipe with a reader) cannot be replaced; it is written in
// place, and a pipe without a reader fails at once instead of waiting.
//
// The new file gets the permissions of the file it replaces, or those any
// new file gets (0666 less the umask).
//
// Nothing is thrown; failures leave the system's error number in error().
class DurableFile {
 public:
  // What every partial file name carries between the target's name and the
  // random part.
  static constexpr char kPartialMarker[] = ".partial-";

  DurableFile() = default;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;
  // Discards the partial file unless it was committed.
  ~DurableFile();

  // Whether `target` could be written, asked without creating, opening or
  // truncating anything: 0, or the error number that writing it would meet
  // (ENOENT or ENOTDIR for a missing folder, EISDIR for a folder, EACCES or
  // EROFS for a folder or file that cannot be written, ELOOP for a loop of
  // links, ENAMETOOLONG).
  static int CheckTarget(const std::string& target);

  // Checks the target and creates the partial file. False with error() when
  // the target cannot be written; nothing is then left behind.
  [[nodiscard]] bool Create(const std::string& target);
  bool IsOpen() const { return descriptor_ >= 0; }
  // The partial file's descriptor while open.
  int descriptor() const { return descriptor_; }
  // The path as given to Create.
  const std::string& target() const { return target_; }
  // Where the data goes: the partial file, or the target itself when it is
  // written in place. For writers that open files by name.
  const std::string& writePath() const { return writePath_; }

  // Writes all of `data`; false with error() on a short or failed write.
  [[nodiscard]] bool Write(const void* data, size_t size);
  // A stream on a copy of the descriptor, for writers built on stdio; the
  // caller closes it (and checks that close) before Commit. Null with
  // error() when none can be made.
  std::FILE* OpenStream();

  // Syncs the data, renames the partial file over the target and syncs the
  // folder. False with error() when any step fails; the target then keeps
  // its old contents (unless only the folder's sync failed, after the
  // rename) and the partial file is gone.
  [[nodiscard]] bool Commit();
  // Removes the partial file; the target stays as it was.
  void Discard();

  // The error number of the first failure; 0 while all is well.
  int error() const { return error_; }

  // The whole file at once: Create, Write, Commit. 0 or the error number.
  static int Replace(const std::string& target, const void* data, size_t size);

 private:
  bool Fail(int error);
  bool OpenInPlace();
  bool CreatePartial();
  void ForgetPartial();

  std::string target_;
  std::string finalPath_;  // the target with its links followed
  std::string writePath_;
  int descriptor_ = -1;
  int cleanupSlot_ = -1;
  bool inPlace_ = false;
  int error_ = 0;
};

}  // namespace libtavrinbase
