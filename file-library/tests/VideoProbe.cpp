/*
 * Runs FFmpeg's ffprobe and ffmpeg command-line tools through a shell pipe so that tests can read
 * back the video files their writers produced, and keeps a scratch folder under the temp
 * directory. Every path goes through Quoted before it reaches the shell. Run gathers the whole
 * standard output and turns the wait status into an exit code.
 */
#include "VideoProbe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tavrintest {

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Each embedded quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
  // 'a'\''b'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and returns its exit code with its standard output.
int Run(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = ::pclose(pipe);
  // A failed popen, or a child that did not exit normally (one killed by a signal, say), gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("tavrin-video-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProbeResult Probe(const std::string& path) {
  ProbeResult result;
  std::string output;
  result.exitCode = Run("ffprobe -v error -count_frames -show_streams -show_format -of json " + Quoted(path) +
                            " 2>/dev/null",
                        output);
  // Parsed without exceptions: output that is not JSON gives nlohmann's discarded value instead of
  // throwing.
  if (result.exitCode == 0) result.info = nlohmann::json::parse(output, nullptr, false);
  return result;
}

std::vector<uint8_t> DecodeRgb(const std::string& path) {
  std::string output;
  if (Run("ffmpeg -v error -i " + Quoted(path) + " -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null", output) != 0) {
    return {};
  }
  return std::vector<uint8_t>(output.begin(), output.end());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tavrintest
