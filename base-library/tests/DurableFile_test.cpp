#include "DurableFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileContents.h"
#include "PartialFileCleanup.h"
#include "PartialFiles.h"
#include "TempDir.h"

namespace libtavrinbase {
namespace {

namespace fs = std::filesystem;
using tavrintest::PartialFilesIn;
using tavrintest::ReadFileText;
using tavrintest::TempDir;

constexpr const char* kOld = "the earlier file, which must survive\n";
constexpr const char* kNew = "the new contents\n";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

bool Write(DurableFile& file, const std::string& text) { return file.Write(text.data(), text.size()); }

TEST(DurableFileTest, TheTargetIsReplacedOnlyAtCommit) {
  TempDir folder;
  const std::string target = folder.File("curve.csv");
  WriteText(target, kOld);

  DurableFile file;
  ASSERT_TRUE(file.Create(target)) << std::strerror(file.error());
  ASSERT_TRUE(Write(file, kNew));
  // Written so far, the data sits in a hidden file beside the target.
  EXPECT_EQ(ReadFileText(target), kOld);
  const std::vector<std::string> partial = PartialFilesIn(folder.Path());
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_TRUE(partial[0].starts_with(".curve.csv.partial-")) << partial[0];
  EXPECT_EQ(partial[0].size(), std::string(".curve.csv.partial-").size() + 6);
  EXPECT_EQ(ReadFileText(file.writePath()), kNew);

  ASSERT_TRUE(file.Commit()) << std::strerror(file.error());
  EXPECT_EQ(ReadFileText(target), kNew);
  EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

// Whatever way a write ends without Commit, the old file stays byte for byte
// and no partial file is left.
TEST(DurableFileTest, AnUnfinishedWriteLeavesTheOldFile) {
  enum class End { kDiscard, kDestroyed, kWriteAfterDiscard };
  for (const End end : {End::kDiscard, End::kDestroyed, End::kWriteAfterDiscard}) {
    SCOPED_TRACE(static_cast<int>(end));
    TempDir folder;
    const std::string target = folder.File("out.ser");
    WriteText(target, kOld);
    {
      DurableFile file;
      ASSERT_TRUE(file.Create(target));
      ASSERT_TRUE(Write(file, kNew));
      if (end == End::kDiscard) file.Discard();
      if (end == End::kWriteAfterDiscard) {
        file.Discard();
        EXPECT_FALSE(Write(file, kNew));
        EXPECT_FALSE(file.Commit());
      }
    }
    EXPECT_EQ(ReadFileText(target), kOld);
    EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
  }
}

// "Can I write there?" answers with the system's reason and leaves the folder
// exactly as it was; Create then refuses alike and makes nothing.
TEST(DurableFileTest, UnwritableTargetsAreRefusedWithoutTouchingAnything) {
  TempDir folder;
  fs::create_directory(folder.File("folder.adv"));
  WriteText(folder.File("plain-file"), kOld);
  fs::create_symlink("loop-b", folder.File("loop-a"));
  fs::create_symlink("loop-a", folder.File("loop-b"));
  struct Case {
    std::string target;
    int error;
  };
  std::vector<Case> cases = {
      {"", ENOENT},
      {folder.File("missing-folder/out.adv"), ENOENT},
      {folder.File("plain-file/out.adv"), ENOTDIR},
      {folder.File("folder.adv"), EISDIR},
      {folder.File("folder.adv") + "/", EISDIR},
      {folder.File("loop-a"), ELOOP},
      {folder.File(std::string(300, 'n')), ENAMETOOLONG},
  };
  if (::geteuid() != 0) {
    fs::create_directory(folder.File("locked"));
    fs::permissions(folder.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    WriteText(folder.File("read-only.fits"), kOld);
    fs::permissions(folder.File("read-only.fits"), fs::perms::owner_read);
    cases.push_back({folder.File("locked/out.adv"), EACCES});
    cases.push_back({folder.File("read-only.fits"), EACCES});
  }
  const std::vector<std::string> before = Listing(folder.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(DurableFile::CheckTarget(c.target), c.error) << std::strerror(DurableFile::CheckTarget(c.target));
    DurableFile file;
    EXPECT_FALSE(file.Create(c.target));
    EXPECT_EQ(file.error(), c.error);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Listing(folder.Path()), before);
  }
  EXPECT_EQ(ReadFileText(folder.File("plain-file")), kOld);
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadFileText(folder.File("read-only.fits")), kOld);
    fs::permissions(folder.File("locked"), fs::perms::owner_all);
  }
}

TEST(DurableFileTest, WritableTargetsPassTheCheck) {
  TempDir folder;
  WriteText(folder.File("old.adv"), kOld);
  for (const std::string& target : {folder.File("new.adv"), folder.File("old.adv"), std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(DurableFile::CheckTarget(target), 0);
  }
  EXPECT_FALSE(fs::exists(folder.File("new.adv")));
  EXPECT_EQ(ReadFileText(folder.File("old.adv")), kOld);
}

// A link is replaced through: the file it ends at gets the new contents,
// written beside that file, and the link stays a link. A dangling link
// makes the file it names.
TEST(DurableFileTest, LinksAreReplacedThroughToTheFileTheyName) {
  TempDir folder;
  fs::create_directory(folder.File("real"));
  WriteText(folder.File("real/data.ser"), kOld);
  fs::create_symlink("real/data.ser", folder.File("hop2"));
  fs::create_symlink(folder.File("hop2"), folder.File("link.ser"));
  fs::create_symlink("real/missing.ser", folder.File("dangling.ser"));

  for (const auto& [link, final] : {std::pair{folder.File("link.ser"), folder.File("real/data.ser")},
                                    std::pair{folder.File("dangling.ser"), folder.File("real/missing.ser")}}) {
    SCOPED_TRACE(link);
    DurableFile file;
    ASSERT_TRUE(file.Create(link)) << std::strerror(file.error());
    EXPECT_EQ(fs::path(file.writePath()).parent_path(), fs::path(final).parent_path());
    ASSERT_TRUE(Write(file, kNew));
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileText(final), kNew);
  }
  EXPECT_EQ(PartialFilesIn(folder.File("real")), std::vector<std::string>{});
  EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

// A new file gets what any new file gets (0666 less the umask), not the 0600
// of a temporary file; a replaced file keeps its mode.
TEST(DurableFileTest, PermissionsAreThoseOfANewFileOrOfTheReplacedOne) {
  TempDir folder;
  const mode_t previous = ::umask(027);
  EXPECT_EQ(DurableFile::Replace(folder.File("new.avi"), kNew, std::strlen(kNew)), 0);
  ::umask(previous);
  EXPECT_EQ(ModeOf(folder.File("new.avi")), mode_t{0640});

  WriteText(folder.File("shared.avi"), kOld);
  ::chmod(folder.File("shared.avi").c_str(), 0664);
  EXPECT_EQ(DurableFile::Replace(folder.File("shared.avi"), kNew, std::strlen(kNew)), 0);
  EXPECT_EQ(ModeOf(folder.File("shared.avi")), mode_t{0664});
  EXPECT_EQ(ReadFileText(folder.File("shared.avi")), kNew);
}

// Of two writers to one target, the one that commits last wins, whole; both
// succeed and neither leaves anything behind.
TEST(DurableFileTest, TwoWritersToOneTargetEndWithTheLastWholeFile) {
  TempDir folder;
  const std::string target = folder.File("both.mp4");
  WriteText(target, kOld);
  const std::string first(100000, 'a');
  const std::string second(50000, 'b');
  DurableFile a;
  DurableFile b;
  ASSERT_TRUE(a.Create(target));
  ASSERT_TRUE(b.Create(target));
  EXPECT_NE(a.writePath(), b.writePath());
  ASSERT_TRUE(Write(a, first.substr(0, 50000)));
  ASSERT_TRUE(Write(b, second));
  ASSERT_TRUE(Write(a, first.substr(50000)));
  ASSERT_TRUE(b.Commit());
  EXPECT_EQ(ReadFileText(target), second);
  ASSERT_TRUE(a.Commit());
  EXPECT_EQ(ReadFileText(target), first);
  EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

// The rename fails when the target's place was taken by a folder while the
// file was written: the commit says why, the folder stays, nothing is left.
TEST(DurableFileTest, AFailedRenameLeavesNoPartialFile) {
  TempDir folder;
  const std::string target = folder.File("taken.adv");
  DurableFile file;
  ASSERT_TRUE(file.Create(target));
  ASSERT_TRUE(Write(file, kNew));
  fs::create_directory(target);
  WriteText(target + "/inside", kOld);
  EXPECT_FALSE(file.Commit());
  EXPECT_TRUE(file.error() == EISDIR || file.error() == ENOTEMPTY || file.error() == EEXIST)
      << std::strerror(file.error());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(ReadFileText(target + "/inside"), kOld);
  EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

// A device cannot be replaced and is written in place: /dev/full fails the
// write with its reason, /dev/null takes everything.
TEST(DurableFileTest, DevicesAreWrittenInPlace) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  DurableFile full;
  ASSERT_TRUE(full.Create("/dev/full")) << std::strerror(full.error());
  EXPECT_EQ(full.writePath(), "/dev/full");
  EXPECT_FALSE(Write(full, kNew));
  EXPECT_EQ(full.error(), ENOSPC);
  EXPECT_FALSE(full.Commit());
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  EXPECT_EQ(DurableFile::Replace("/dev/null", kNew, std::strlen(kNew)), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// /proc/self/fd/N of a deleted file links to "/folder/name (deleted)": no
// path to put a finished copy at. The file is written where it is, whole,
// and no stray file appears beside where it was.
TEST(DurableFileTest, AFileReachedOnlyThroughAKernelLinkIsWrittenInPlace) {
  TempDir folder;
  const std::string gone = folder.File("gone.out");
  WriteText(gone, std::string(kOld) + kOld);
  const int descriptor = ::open(gone.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::unlink(gone.c_str()), 0);
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  if (!fs::exists(link)) {
    ::close(descriptor);
    GTEST_SKIP() << "no /proc";
  }
  EXPECT_EQ(DurableFile::CheckTarget(link), 0);
  EXPECT_EQ(DurableFile::Replace(link, kNew, std::strlen(kNew)), 0);
  std::string written(64, '\0');
  const ssize_t length = ::pread(descriptor, written.data(), written.size(), 0);
  ::close(descriptor);
  ASSERT_GE(length, 0);
  written.resize(static_cast<size_t>(length));
  EXPECT_EQ(written, kNew);
  EXPECT_TRUE(Listing(folder.Path()).empty());
}

// A pipe without a reader fails at once instead of waiting for one forever.
TEST(DurableFileTest, APipeWithoutAReaderFailsAtOnce) {
  TempDir folder;
  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  DurableFile file;
  EXPECT_FALSE(file.Create(fifo));
  EXPECT_EQ(file.error(), ENXIO);
}

// A name near the file system's limit still gets a partial file (its own
// name shortened) and the target keeps its full name.
TEST(DurableFileTest, ALongNameIsWrittenUnderAShortenedPartialName) {
  TempDir folder;
  const std::string name = std::string(250, 'x') + ".fit";
  const std::string target = folder.File(name);
  DurableFile file;
  ASSERT_TRUE(file.Create(target)) << std::strerror(file.error());
  EXPECT_LE(fs::path(file.writePath()).filename().string().size(), 255u);
  ASSERT_TRUE(Write(file, kNew));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFileText(target), kNew);
}

// A process killed by SIGINT, SIGTERM or SIGHUP while it writes removes its
// partial file and dies by that signal; the old file stays whole. The signal
// is raised by the writer itself, at a known point of the write.
TEST(DurableFileTest, AFatalSignalRemovesThePartialFileAndKeepsItsMeaning) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TempDir folder;
    const std::string target = folder.File("killed.adv");
    WriteText(target, kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PartialFileCleanup::InstallSignalHandlers();
      DurableFile file;
      if (!file.Create(target) || !Write(file, kNew)) ::_exit(3);
      ::raise(signalNumber);
      ::_exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_EQ(ReadFileText(target), kOld);
    EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
  }
}

// A hang-up that the process was started to ignore (nohup) stays ignored:
// the write goes on and completes.
TEST(DurableFileTest, AnIgnoredHangUpStaysIgnored) {
  TempDir folder;
  const std::string target = folder.File("nohup.adv");
  WriteText(target, kOld);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    PartialFileCleanup::InstallSignalHandlers();
    DurableFile file;
    if (!file.Create(target) || !Write(file, kNew)) ::_exit(3);
    ::raise(SIGHUP);
    ::_exit(file.Commit() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileText(target), kNew);
  EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace libtavrinbase
