#include "DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "PartialFileCleanup.h"

namespace libtavrinbase {

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
constexpr int kCreateAttempts = 100;
constexpr size_t kRandomLength = 6;
// The longest file name most file systems take.
constexpr size_t kMaxNameBytes = 255;

int LastError() { return errno != 0 ? errno : EIO; }

// The folder part of a path ("." without one, "/" for the root's files).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that `path` ends at once every link on its last component is
// followed (the links of its folders are the kernel's business, as for any
// open). The result need not exist: a link may point at a file to create.
int FollowLinks(const std::string& path, std::string& final) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) return LastError();
      final = current;
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      final = current;
      return 0;
    }
    if (hops == kMaxLinkHops) return ELOOP;
    std::vector<char> link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
    if (length < 0) return LastError();
    // A link that grew since lstat is read again.
    if (static_cast<size_t>(length) >= link.size()) {
      --hops;
      continue;
    }
    std::string next(link.data(), static_cast<size_t>(length));
    if (next.empty()) return ENOENT;
    if (next[0] != '/' && current.find('/') != std::string::npos) next = FolderOf(current) + "/" + next;
    current = next;
  }
}

std::string RandomPart() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{(uint64_t{std::random_device{}()} << 32) ^ std::random_device{}() ^
                                         static_cast<uint64_t>(::getpid())};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string part(kRandomLength, 'X');
  for (char& letter : part) letter = kLetters[pick(generator)];
  return part;
}

// Syncs a folder's entries, so that a rename in it survives a power loss.
// File systems that cannot sync a folder say EINVAL; they have nothing to
// sync.
int SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return LastError();
  int error = 0;
  if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) error = LastError();
  ::close(descriptor);
  return error;
}

// Whether the existing file `status` describes is not the one at `final`,
// where its links lead: a link the kernel makes up (/proc/self/fd/N, or
// /dev/stdout onto a redirected or deleted file) names no path that a file
// could be renamed over.
bool LinksElsewhere(const struct stat& status, const std::string& final) {
  struct stat finalStatus {};
  return ::stat(final.c_str(), &finalStatus) != 0 || finalStatus.st_dev != status.st_dev ||
         finalStatus.st_ino != status.st_ino;
}

}  // namespace

DurableFile::~DurableFile() { Discard(); }

int DurableFile::CheckTarget(const std::string& target) {
  if (target.empty()) return ENOENT;
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    // A file that its owner made read-only is not silently replaced, and a
    // device is written where it is.
    if (::access(target.c_str(), W_OK) != 0) return LastError();
    if (!S_ISREG(status.st_mode)) return 0;
  } else if (errno != ENOENT) {
    return LastError();
  }
  const bool exists = ::stat(target.c_str(), &status) == 0;
  std::string final;
  if (const int error = FollowLinks(target, final); error != 0) return error;
  // Such a file is written where it is, which access() allowed above.
  if (exists && LinksElsewhere(status, final)) return 0;
  if (NameOf(final).empty()) return EISDIR;
  const std::string folder = FolderOf(final);
  struct stat folderStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0) return LastError();
  if (!S_ISDIR(folderStatus.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return LastError();
  return 0;
}

bool DurableFile::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

bool DurableFile::Create(const std::string& target) {
  Discard();
  error_ = 0;
  target_ = target;
  if (const int error = CheckTarget(target); error != 0) return Fail(error);
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) return OpenInPlace();
  if (const int error = FollowLinks(target, finalPath_); error != 0) return Fail(error);
  // A file reached only through a link the kernel made up is written in
  // place, as any program writes /dev/stdout: there is no path to put a
  // finished copy at (following such a link once created a stray file in
  // the folder named by a deleted file's link text).
  if (exists && LinksElsewhere(status, finalPath_)) return OpenInPlace();
  return CreatePartial();
}

bool DurableFile::OpenInPlace() {
  // Without O_NONBLOCK a pipe nobody reads would hold the open forever.
  // O_TRUNC: a regular file written in place holds only what is written
  // now; devices and pipes ignore it.
  descriptor_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) return Fail(LastError());
  const int flags = ::fcntl(descriptor_, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
  inPlace_ = true;
  writePath_ = target_;
  return true;
}

bool DurableFile::CreatePartial() {
  struct stat old {};
  const bool replacing = ::stat(finalPath_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const std::string name = NameOf(finalPath_);
  // A name near the file system's limit is shortened in the partial file's
  // name only; the target keeps its own.
  const size_t room = kMaxNameBytes - 1 - (sizeof kPartialMarker - 1) - kRandomLength;
  const std::string stem =
      (finalPath_.find('/') == std::string::npos ? std::string() : FolderOf(finalPath_) + "/") + "." +
      name.substr(0, room) + kPartialMarker;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string candidate = stem + RandomPart();
    // Remembered before it exists, so that no moment passes in which a
    // signal would leave it behind.
    cleanupSlot_ = PartialFileCleanup::Remember(candidate.c_str());
    errno = 0;
    descriptor_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
      writePath_ = candidate;
      // The mode 0666 less the umask that open gave is that of any new
      // file; a replaced file keeps its own.
      if (replacing) ::fchmod(descriptor_, old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX));
      return true;
    }
    const int error = LastError();
    PartialFileCleanup::Forget(cleanupSlot_);
    cleanupSlot_ = -1;
    if (error != EEXIST) return Fail(error);
  }
  return Fail(EEXIST);
}

bool DurableFile::Write(const void* data, size_t size) {
  if (descriptor_ < 0) return Fail(EBADF);
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    errno = 0;
    const ssize_t written = ::write(descriptor_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(written < 0 ? LastError() : ENOSPC);
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::FILE* DurableFile::OpenStream() {
  if (descriptor_ < 0) {
    Fail(EBADF);
    return nullptr;
  }
  const int copy = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    Fail(LastError());
    return nullptr;
  }
  std::FILE* stream = ::fdopen(copy, "wb");
  if (stream == nullptr) {
    Fail(LastError());
    ::close(copy);
  }
  return stream;
}

bool DurableFile::Commit() {
  if (descriptor_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
  if (error_ != 0) {
    Discard();
    return false;
  }
  errno = 0;
  // A device or pipe has nothing to sync and may say so.
  if (::fsync(descriptor_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) {
    Fail(LastError());
    Discard();
    return false;
  }
  errno = 0;
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) {
    Fail(LastError());
    Discard();
    return false;
  }
  if (inPlace_) return true;
  if (::rename(writePath_.c_str(), finalPath_.c_str()) != 0) {
    Fail(LastError());
    Discard();
    return false;
  }
  // Renamed: the name no longer belongs to this writer.
  ForgetPartial();
  if (const int error = SyncFolder(FolderOf(finalPath_)); error != 0) return Fail(error);
  return true;
}

void DurableFile::ForgetPartial() {
  PartialFileCleanup::Forget(cleanupSlot_);
  cleanupSlot_ = -1;
  writePath_.clear();
}

void DurableFile::Discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!inPlace_ && !writePath_.empty()) {
    ::unlink(writePath_.c_str());
    ForgetPartial();
  }
  inPlace_ = false;
  writePath_.clear();
}

int DurableFile::Replace(const std::string& target, const void* data, size_t size) {
  DurableFile file;
  if (!file.Create(target) || !file.Write(data, size) || !file.Commit()) return file.error();
  return 0;
}

}  // namespace libtavrinbase
