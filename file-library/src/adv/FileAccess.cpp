#include "FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "ByteOrder.h"
#include "DurableFile.h"

using libtavrinbase::LoadLittleEndian;
using libtavrinbase::StoreLittleEndian;

namespace {

int SeekFile(std::FILE* file, int64_t position, int origin) {
#ifdef _WIN32
  return _fseeki64(file, position, origin);
#else
  return fseeko(file, static_cast<off_t>(position), origin);
#endif
}

int64_t TellFile(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

// Only the first bytes of a string are kept; the rest is read into this much
// scratch space at a time and dropped.
constexpr size_t kKeptStringBytes = 255;
constexpr size_t kDiscardChunk = 1024;

}  // namespace

FileAccess::FileAccess() = default;

FileAccess::~FileAccess() {
  // A file left unclosed was not finished: its target keeps what it held.
  if (writing_) {
    Discard();
  } else {
    Close();
  }
}

bool FileAccess::OpenForReading(const std::string& path) {
  Close();
  readPath_ = path;
  failed_ = false;
  size_ = 0;
  openError_ = 0;
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
  // come. What is opened is checked on the descriptor, not by a stat of the
  // path before, so that nothing can be swapped in between.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    openError_ = errno != 0 ? errno : EIO;
    return false;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    openError_ = errno != 0 ? errno : EIO;
  } else if (!S_ISREG(status.st_mode)) {
    openError_ = S_ISDIR(status.st_mode) ? EISDIR : kNotRegularFile;
  }
  if (openError_ != 0) {
    ::close(descriptor);
    return false;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  file_ = ::fdopen(descriptor, "rb");
  if (file_ == nullptr) {
    openError_ = errno != 0 ? errno : EIO;
    ::close(descriptor);
    return false;
  }
  // The size bounds every later seek and every count read from the file.
  if (SeekFile(file_, 0, SEEK_END) == 0) size_ = std::max<int64_t>(TellFile(file_), 0);
  SeekFile(file_, 0, SEEK_SET);
  return true;
}

bool FileAccess::OpenForWriting(const std::string& path) {
  Close();
  writePath_ = path;
  failed_ = false;
  writeFailed_ = false;
  writeError_ = 0;
  size_ = 0;
  output_ = std::make_unique<libtavrinbase::DurableFile>();
  if (!output_->Create(path) || (file_ = output_->OpenStream()) == nullptr) {
    writeError_ = output_->error();
    output_.reset();
    return false;
  }
  writing_ = true;
  // Frames are written in a few large pieces; a big buffer keeps the small
  // header fields from costing a system call each.
  std::setvbuf(file_, nullptr, _IOFBF, size_t{1} << 20);
  return true;
}

bool FileAccess::Close() {
  bool ok = !writeFailed_;
  if (file_ != nullptr) {
    errno = 0;
    if (writing_ && std::fflush(file_) != 0) {
      ok = false;
      NoteWriteFailure();
    }
    errno = 0;
    if (std::fclose(file_) != 0 && writing_) {
      ok = false;
      NoteWriteFailure();
    }
  }
  file_ = nullptr;
  if (output_ != nullptr) {
    if (ok && !output_->Commit()) {
      ok = false;
      writeFailed_ = true;
      if (writeError_ == 0) writeError_ = output_->error();
    }
    output_.reset();  // removes the partial file unless it was put in place
  }
  writing_ = false;
  return ok;
}

void FileAccess::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  output_.reset();
  writing_ = false;
}

void FileAccess::Write(const void* data, size_t count) {
  if (file_ == nullptr) {
    writeFailed_ = writeFailed_ || count > 0;
    return;
  }
  // Multi-megabyte single writes were seen to stall now and then; frames go
  // to the kernel in pieces of at most 1 MiB.
  constexpr size_t kPiece = size_t{1} << 20;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const size_t piece = std::min(count, kPiece);
    errno = 0;
    if (std::fwrite(bytes, 1, piece, file_) != piece) {
      NoteWriteFailure();
      return;
    }
    bytes += piece;
    count -= piece;
  }
}

void FileAccess::WriteUInt16(uint16_t value) {
  uint8_t bytes[2];
  StoreLittleEndian(bytes, value);
  Write(bytes, sizeof bytes);
}

void FileAccess::WriteUInt32(uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian(bytes, value);
  Write(bytes, sizeof bytes);
}

void FileAccess::WriteInt64(int64_t value) {
  uint8_t bytes[8];
  StoreLittleEndian(bytes, value);
  Write(bytes, sizeof bytes);
}

void FileAccess::WriteFloat32(float value) { WriteUInt32(std::bit_cast<uint32_t>(value)); }

void FileAccess::WriteUInt16Array(const uint16_t* values, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    Write(values, count * sizeof(uint16_t));
  } else {
    for (size_t i = 0; i < count; ++i) WriteUInt16(values[i]);
  }
}

void FileAccess::WriteString(const std::string& text) {
  // A longer text cannot be described by the 16-bit length; writing all of it
  // would make the rest of the file unreadable.
  const size_t length = std::min<size_t>(text.size(), 0xFFFF);
  WriteUInt16(static_cast<uint16_t>(length));
  Write(text.data(), length);
}

void FileAccess::PatchUInt8(int64_t position, uint8_t value) { Patch(position, value, 1); }
void FileAccess::PatchUInt32(int64_t position, uint32_t value) { Patch(position, value, 4); }
void FileAccess::PatchInt64(int64_t position, int64_t value) { Patch(position, static_cast<uint64_t>(value), 8); }

void FileAccess::Patch(int64_t position, uint64_t value, int size) {
  const int64_t here = Tell();
  // A seek first writes out the buffer, so it fails for the same reasons a write does.
  errno = 0;
  if (file_ == nullptr || SeekFile(file_, position, SEEK_SET) != 0) {
    NoteWriteFailure();
    return;
  }
  uint8_t bytes[8];
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  Write(bytes, static_cast<size_t>(size));
  errno = 0;
  if (SeekFile(file_, here, SEEK_SET) != 0) NoteWriteFailure();
}

void FileAccess::Flush() {
  errno = 0;
  if (file_ == nullptr || std::fflush(file_) != 0) NoteWriteFailure();
}

void FileAccess::NoteWriteFailure() {
  if (!writeFailed_ || writeError_ == 0) writeError_ = errno;
  writeFailed_ = true;
}

std::string FileAccess::OpenFailureText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error != 0 ? error : EIO);
}

bool FileAccess::SameFile(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileAccess::IsOpenAt(const std::string& path) const {
  if (file_ == nullptr) return false;
  struct stat open;
  struct stat named;
  if (::fstat(::fileno(file_), &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int64_t FileAccess::Tell() const {
  if (file_ == nullptr) return 0;
  return std::max<int64_t>(TellFile(file_), 0);
}

bool FileAccess::Seek(int64_t position) {
  if (file_ == nullptr || position < 0 || position > size_ || SeekFile(file_, position, SEEK_SET) != 0) {
    failed_ = true;
    return false;
  }
  return true;
}

int64_t FileAccess::remaining() const { return std::max<int64_t>(size_ - Tell(), 0); }

bool FileAccess::Read(void* buffer, size_t count) {
  const size_t got = ReadSome(buffer, count);
  if (got == count) return true;
  // Callers that check only once per structure still see defined values.
  std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
  failed_ = true;
  return false;
}

size_t FileAccess::ReadSome(void* buffer, size_t count) {
  if (file_ == nullptr || count == 0) return 0;
  return std::fread(buffer, 1, count, file_);
}

bool FileAccess::Skip(int64_t count) {
  if (count < 0 || count > remaining()) {
    if (file_ != nullptr) SeekFile(file_, size_, SEEK_SET);
    failed_ = true;
    return false;
  }
  return count == 0 || Seek(Tell() + count);
}

int64_t FileAccess::NextDataPosition(int64_t position) const {
#if defined(SEEK_DATA) && !defined(_WIN32)
  if (file_ == nullptr || position < 0 || position >= size_) return position;
  // Asked on the descriptor, whose offset is put back at once: the stream
  // keeps its own idea of where the descriptor stands.
  const int fd = fileno(file_);
  const off_t saved = ::lseek(fd, 0, SEEK_CUR);
  if (saved < 0) return position;
  const off_t data = ::lseek(fd, static_cast<off_t>(position), SEEK_DATA);
  const int error = errno;
  if (::lseek(fd, saved, SEEK_SET) != saved) return position;
  if (data < 0) return error == ENXIO ? size_ : position;  // ENXIO: nothing but a hole up to the end
  return std::clamp<int64_t>(static_cast<int64_t>(data), position, size_);
#else
  return position;
#endif
}

uint8_t FileAccess::ReadUInt8() {
  uint8_t value = 0;
  Read(&value, 1);
  return value;
}

uint16_t FileAccess::ReadUInt16() {
  uint8_t bytes[2];
  Read(bytes, sizeof bytes);
  return LoadLittleEndian<uint16_t>(bytes);
}

uint32_t FileAccess::ReadUInt32() {
  uint8_t bytes[4];
  Read(bytes, sizeof bytes);
  return LoadLittleEndian<uint32_t>(bytes);
}

uint64_t FileAccess::ReadUInt64() {
  uint8_t bytes[8];
  Read(bytes, sizeof bytes);
  return LoadLittleEndian<uint64_t>(bytes);
}

float FileAccess::ReadFloat32() { return std::bit_cast<float>(ReadUInt32()); }

std::string FileAccess::ReadString() {
  const uint16_t length = ReadUInt16();
  if (length == 0) return {};
  std::string text(std::min<size_t>(length, kKeptStringBytes), '\0');
  if (!Read(text.data(), text.size())) return text;
  // Reading (rather than seeking over) the rest keeps the stream's buffer.
  size_t left = length - text.size();
  char discard[kDiscardChunk];
  while (left > 0) {
    const size_t chunk = std::min(left, sizeof discard);
    if (!Read(discard, chunk)) break;
    left -= chunk;
  }
  return text;
}
