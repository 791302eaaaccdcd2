#pragma once

// Shared by the export tests: recordings built byte by byte and opened with
// the real reader, a temp folder, the bytes of written files, and the
// external readers (ffprobe, fitsverify, astropy) that judge them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AdvExportStrategy.h"
#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvRecording.h"
#include "ByteFields.h"
#include "FileAccess.h"
#include "FileContents.h"
#include "ShellCommand.h"
#include "TempDir.h"

namespace exporttest {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using tavrintest::TempDir;

// The external checkers are installed by scripts/install-deps.sh; a missing
// one fails the test rather than skipping it.
#define REQUIRE_TOOL(name) \
  ASSERT_TRUE(::tavrintest::ShellCommand::Available(name)) << name << " is missing; run scripts/install-deps.sh"

inline const char* kSystemPython = "/usr/bin/python3";

// Frame n of a w x h test recording: distinct values in every row and
// column, the extremes 0 and 65535 included.
inline std::vector<uint16_t> FramePixels(uint32_t width, uint32_t height, int n) {
  std::vector<uint16_t> pixels(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      pixels[size_t{y} * width + x] = static_cast<uint16_t>(1000u * y + 37u * x + 101u * static_cast<uint32_t>(n) + 3u);
    }
  }
  pixels.front() = 0;
  pixels.back() = 65535;
  return pixels;
}

constexpr int64_t kFirstStart = 511'220'225'120'000'000;  // 2026-03-14 21:37:05.120 UTC
constexpr int64_t kInterval = 40'000'000;                 // 25 frames per second
constexpr uint32_t kExposure = 40'000'000;

// `frames` raw 16-bit frames, 40 ms apart, each exposed 40 ms (mid-exposure
// 20 ms after the start).
inline AdvFileSpec RecordingSpec(uint32_t width, uint32_t height, int frames) {
  AdvFileSpec description;
  description.width = width;
  description.height = height;
  description.statusTags = {{"Gain", 4}};
  description.systemMetadata = {{"AUTHOR", "A. Observer"},
                         {"CAMERA-MODEL", "Test Cam"},
                         {"TELESCOPE", "Scope 200"},
                         {"OBJNAME", "O'Brien"}};
  for (int n = 0; n < frames; ++n) {
    AdvFrameSpec frame;
    frame.startTimestamp = kFirstStart + n * kInterval;
    frame.midTimestamp = frame.startTimestamp + kExposure / 2;
    frame.exposure = kExposure;
    frame.payload = AdvFileBuilder::RawPayload16(FramePixels(width, height, n));
    description.frames.push_back(frame);
  }
  return description;
}

// A recording written to disk and opened with the real reader, as the
// player holds it.
struct Source {
  std::string path;
  std::unique_ptr<libtavrinfile::AdvRecording> recording =
      std::make_unique<libtavrinfile::AdvRecording>(std::make_unique<FileAccess>(), std::make_unique<AdvFile>());
  FileAccess& access = recording->access();
  AdvFile& file = recording->file();

  bool Open(const AdvFileSpec& description, const std::string& where) {
    path = where;
    if (!AdvFileBuilder::Build(description).WriteTo(path)) return false;
    const bool opened = access.OpenForReading(path) && file.ReadHeader(access).ok();
    recording->HeaderChanged();
    return opened;
  }
};

// Start, then ExportNextFrame until it returns non-zero; that value.
inline int32_t ExportRange(libtavrinfile::AdvExportStrategy& strategy, Source& source, const std::string& target,
                           uint32_t first, uint32_t last, libtavrinfile::IFramePreprocessor* preprocessor = nullptr,
                           int32_t timeScale = 1) {
  const int32_t started =
      strategy.Start(*source.recording, target, first, last, preprocessor, timeScale);
  if (started < 0) return started;
  int32_t status = 0;
  // One call per frame and one to finish; a strategy that never ends fails.
  for (uint32_t calls = 0; calls <= last - first + 2 && status == 0; ++calls) status = strategy.ExportNextFrame();
  return status;
}

}  // namespace exporttest
