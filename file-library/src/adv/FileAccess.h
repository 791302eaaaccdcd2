#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace libtavrinbase {
class DurableFile;
}

// Owner of one open file stream with its read and write paths. Reads are
// bounded: a read that cannot be satisfied in full returns false (or zero for
// the value readers) and sets the sticky failed() flag, so a parser can test
// once after a whole structure.
class FileAccess {
 public:
  FileAccess();
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;
  virtual ~FileAccess();

  // Stores the path as the read path and opens the file for binary reading.
  // Only a regular file opens: a folder, a FIFO or a device is refused at
  // once (none would be a recording, and a FIFO would wait forever).
  bool OpenForReading(const std::string& path);
  // Why the last OpenForReading failed: an errno value, kNotRegularFile, or
  // 0 when it did not fail.
  int openError() const { return openError_; }
  // An error of openError() or writeError() in words: the system's text, or
  // "not a regular file".
  static std::string OpenFailureText(int error);
  static constexpr int kNotRegularFile = -1;
  // Stores the path as the write path and opens it for binary writing. The
  // data goes to a partial file beside it (see DurableFile); an existing
  // file of that name stays as it was until Close succeeds. False, with
  // writeError(), when the path cannot be written.
  bool OpenForWriting(const std::string& path);
  // Closes the file if open. A file opened for writing then replaces its
  // target, synced to the disk, when every write succeeded; otherwise the
  // partial file is removed. False when data written through it could not be
  // flushed or put in place, or an earlier write failed.
  bool Close();
  // Closes a file opened for writing without putting it in place: its target
  // keeps what it held. The destructor does this for a file never closed.
  void Discard();
  bool isOpen() const { return file_ != nullptr; }

  const std::string& readPath() const { return readPath_; }
  const std::string& writePath() const { return writePath_; }
  void setWritePath(const std::string& path) { writePath_ = path; }

  // Size of the file when it was opened (bytes).
  int64_t size() const { return size_; }
  int64_t Tell() const;
  // Seeks to an absolute position; false (and failed()) outside 0..size().
  bool Seek(int64_t position);
  int64_t remaining() const;

  bool failed() const { return failed_; }
  void clearFailed() { failed_ = false; }

  // Reads exactly `count` bytes; false when fewer are left.
  bool Read(void* buffer, size_t count);
  // Reads up to `count` bytes; returns the number read.
  size_t ReadSome(void* buffer, size_t count);
  bool Skip(int64_t count);
  // The first position at or after `position` that may hold data: past a
  // hole of a sparse file, which reads as zeros. `position` itself where the
  // file system cannot tell. Leaves the read position alone.
  int64_t NextDataPosition(int64_t position) const;

  uint8_t ReadUInt8();
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  int64_t ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }
  float ReadFloat32();
  // A uint16 byte count and that many bytes; all are consumed, the first 255 kept.
  std::string ReadString();

  // Writing. A write that fails sets the sticky writeFailed() flag; the
  // writer reports it once at the end of a structure.
  bool writeFailed() const { return writeFailed_; }
  // The system's error number (errno) of the first failure since
  // OpenForWriting, including that open itself; 0 when nothing failed or the
  // system gave no reason. Lets callers say why, not only that, a write failed.
  int writeError() const { return writeError_; }
  void Write(const void* data, size_t count);
  void WriteUInt8(uint8_t value) { Write(&value, 1); }
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteInt64(int64_t value);
  void WriteFloat32(float value);
  void WriteUInt16Array(const uint16_t* values, size_t count);
  // A uint16 byte count and the bytes (at most 65535 of them).
  void WriteString(const std::string& text);
  // Write `value` at `position`, then return to the current position.
  void PatchUInt8(int64_t position, uint8_t value);
  void PatchUInt32(int64_t position, uint32_t value);
  void PatchInt64(int64_t position, int64_t value);
  void Flush();

  // True when both paths name the same existing file, links resolved.
  static bool SameFile(const std::string& a, const std::string& b);
  // True when `path` still names the file this access has open, and not one
  // written at that path since: what anything that opens the recording again
  // by its path must know first.
  bool IsOpenAt(const std::string& path) const;

  std::FILE* handle() const { return file_; }

 private:
  void Patch(int64_t position, uint64_t value, int size);
  // Sets writeFailed() and keeps the first errno.
  void NoteWriteFailure();

  std::FILE* file_ = nullptr;
  std::unique_ptr<libtavrinbase::DurableFile> output_;
  std::string readPath_;
  std::string writePath_;
  int64_t size_ = 0;
  bool failed_ = false;
  bool writeFailed_ = false;
  int writeError_ = 0;
  int openError_ = 0;
  bool writing_ = false;
};
