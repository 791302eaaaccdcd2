/*
 * Reads frames from a FITS image, a FITS cube or a numbered series of single-image files. Open
 * reads the first header, decides the layout and opens the first file. The shared Layout holds the
 * file list, frame count, timing flags and notes. Each reader keeps one open descriptor and the
 * header of the file it points at. ReadFrame maps a frame index to a file and a plane, switches
 * files through UseFile when needed, reads the bytes with pread and turns them into unsigned
 * 16-bit pixels with times.
 */
#include "FitsReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "FitsSeriesFinder.h"

namespace libtavrinfile {

namespace {

// Pixel values outside 0 to 65535, which some BITPIX and BZERO pairs allow, are pinned to the
// nearest end.
uint16_t Clamped(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

FitsReader::FitsReader(std::shared_ptr<const Layout> layout) : layout_(std::move(layout)) {
  // current_ starts as the first file's header, so it is valid before UseFile has opened anything.
  current_ = layout_->first;
}

FitsReader::~FitsReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FitsReader> FitsReader::Open(const std::string& path, std::string& error, Series series) {
  auto layout = std::make_shared<Layout>();
  if (!FitsImageHeader::Read(path, layout->first, error)) return nullptr;
  layout->notes = layout->first.notes;
  const FitsImageHeader& first = layout->first;
  // A cube is always one file whose planes are the frames, even when Series::kFind is asked for.
  // Only single-plane files look for a series.
  if (first.planes > 1) {
    layout->files = {path};
    layout->frameCount = first.planes;
    // Frames after the first are only dated by the exposure that spaces them.
    layout->hasFrameTimes = first.hasStart && first.exposure >= 0;
    if (first.hasStart && first.exposure < 0) {
      layout->notes.push_back("The cube has no EXPTIME: only its start is known, so the frame times are unknown");
    }
  } else {
    std::string gap;
    layout->files = series == Series::kFind ? FitsSeriesFinder::Find(path, gap) : std::vector<std::string>{path};
    // The count is capped at the int32 maximum, and the file list is cut to match, so each frame
    // index maps to exactly one file.
    layout->frameCount = static_cast<uint32_t>(
        std::min<size_t>(layout->files.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
    layout->files.resize(layout->frameCount);
    layout->series = layout->frameCount > 1;
    layout->hasFrameTimes = first.hasStart;
    if (layout->series) {
      layout->notes.push_back("A numbered series of " + std::to_string(layout->frameCount) + " files, " +
                              FileName(layout->files.front()) + " to " + FileName(layout->files.back()) +
                              "; the header shown is the first file's");
    }
    if (!gap.empty()) layout->notes.push_back(gap);
  }
  // The exposure is in nanoseconds and a frame's field is 32-bit. The field tops out at 4294967295
  // ns, which is 4294 ms, and that cap is applied in ReadFrame.
  if (first.exposure > int64_t{std::numeric_limits<uint32_t>::max()}) {
    layout->notes.push_back("The exposure of " + std::to_string(first.exposure / 1'000'000) +
                            " ms is longer than a frame's exposure field holds; frames show 4294 ms");
  }
  auto reader = std::unique_ptr<FitsReader>(new FitsReader(std::move(layout)));
  // Opening file 0 here makes Open fail at once for an unreadable first file, not at the first
  // ReadFrame.
  if (!reader->UseFile(0, error)) return nullptr;
  return reader;
}

std::unique_ptr<FitsReader> FitsReader::Reopen(std::string& error) const {
  // The new reader shares the layout, so no header is read again. It gets its own descriptor and
  // current header.
  auto reader = std::unique_ptr<FitsReader>(new FitsReader(layout_));
  if (!reader->UseFile(0, error)) return nullptr;
  return reader;
}

bool FitsReader::UseFile(size_t file, std::string& error) {
  // Asking for the file already open is free, so a cube's frames or repeated reads of one file
  // reuse the descriptor.
  if (fd_ >= 0 && openFile_ == file) return true;
  const Layout& layout = *layout_;
  const std::string& path = layout.files[file];
  FitsImageHeader header;
  if (file == 0) {
    header = layout.first;
  } else {
    if (!FitsImageHeader::Read(path, header, error)) return false;
    // Later files must match the first in width, height and BITPIX and hold one plane. BZERO, row
    // order and times may differ and are taken from each file's own header.
    if (header.width != layout.first.width || header.height != layout.first.height ||
        header.bitpix != layout.first.bitpix || header.planes != 1) {
      error = FileName(path) + " holds a " + std::to_string(header.width) + " x " + std::to_string(header.height) +
              " x " + std::to_string(header.planes) + " image of BITPIX " + std::to_string(header.bitpix) +
              ", unlike the series' first file (" + std::to_string(layout.first.width) + " x " +
              std::to_string(layout.first.height) + ", BITPIX " + std::to_string(layout.first.bitpix) + ")";
      return false;
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // The new descriptor is opened before the old one is closed. If the open fails, the reader keeps
  // its previous file and header unchanged.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  openFile_ = file;
  current_ = std::move(header);
  return true;
}

bool FitsReader::ReadAt(int64_t offset, void* buffer, size_t size, std::string& error) const {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    // pread takes the position on each call, so the descriptor's own offset is never used or
    // moved. EINTR retries the call, and a short read continues from where it stopped.
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 means the file ended before `size` bytes, for example when it shrank after its
    // header was read.
    if (got <= 0) {
      error = "Cannot read " + layout_->files[openFile_] + ": " +
              (got < 0 ? std::string(std::strerror(errno)) : "the file ends early (was it cut while open?)");
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool FitsReader::ReadFrame(uint32_t index, AdvFrame& out, std::string& error) {
  const Layout& layout = *layout_;
  if (index >= layout.frameCount) {
    error = "Frame " + std::to_string(index) + " is out of range: the recording has " +
            std::to_string(layout.frameCount) + " frames";
    return false;
  }
  // A series has one frame per file at plane 0. A cube has one file, and the index picks the
  // plane.
  const size_t file = layout.series ? index : 0;
  const uint32_t plane = layout.series ? 0 : index;
  if (!UseFile(file, error)) return false;
  const FitsImageHeader& header = current_;
  scratch_.resize(static_cast<size_t>(header.frameBytes));
  if (!ReadAt(header.dataOffset + int64_t{plane} * header.frameBytes, scratch_.data(), scratch_.size(), error))
    return false;

  const size_t width = header.width;
  const size_t height = header.height;
  out.pixels.resize(width * height);
  const uint8_t* bytes = scratch_.data();
  const int64_t bzero = header.bzero;
  for (size_t row = 0; row < height; ++row) {
    // The first stored row is the bottom one unless the file says otherwise.
    uint16_t* target = out.pixels.data() + (header.topDown ? row : height - 1 - row) * width;
    if (header.bitpix == 8) {
      const uint8_t* source = bytes + row * width;
      for (size_t x = 0; x < width; ++x) target[x] = Clamped(source[x] + bzero);
    } else {
      const uint8_t* source = bytes + row * width * 2;
      for (size_t x = 0; x < width; ++x) {
        // The two bytes are big-endian and signed. For example 0x80 0x00 is -32768, which becomes
        // 0 with BZERO 32768, and 0xFF 0xFF is -1, which becomes 32767.
        const auto raw = static_cast<int16_t>(static_cast<uint16_t>(source[2 * x] << 8 | source[2 * x + 1]));
        target[x] = Clamped(raw + bzero);
      }
    }
  }
  out.frameIndex = static_cast<int32_t>(index);
  // All times are zeroed first, so a frame without known times carries 0s and nothing from the
  // previous frame.
  out.startTimestamp = 0;
  out.midTimestamp = 0;
  out.exposure = 0;
  if (layout.hasFrameTimes && header.hasStart) {
    const int64_t exposure = std::max<int64_t>(header.exposure, 0);
    // Frames of a cube are spaced by the exposure. With a 2 s exposure (2e9 ns), plane 3 starts at
    // start + 6e9 ns and its mid time is start + 7e9 ns. A series file is plane 0 and uses its own
    // start.
    out.startTimestamp = header.start + int64_t{plane} * exposure;
    out.exposure = static_cast<uint32_t>(std::min<int64_t>(exposure, std::numeric_limits<uint32_t>::max()));
    // DATE-AVG is used only for a single-plane file, because in a cube it describes no single
    // frame. Otherwise the mid time needs a known exposure and stays 0 without one.
    if (header.hasMid && header.planes == 1) {
      out.midTimestamp = header.mid;
    } else if (header.exposure >= 0) {
      out.midTimestamp = out.startTimestamp + header.exposure / 2;
    }
  }
  return true;
}

}  // namespace libtavrinfile
