/*
 * Draws a one-line bar that is redrawn in place after a carriage return. It draws only when the
 * stream is a terminal, and redraws only when the shown tenth of a per cent changes; Finish ends
 * the line and switches the bar off, so a second call does nothing.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>

ProgressBar::ProgressBar(std::FILE* stream, std::string label, int64_t total)
    : stream_(stream), label_(std::move(label)), total_(total), active_(::isatty(::fileno(stream)) == 1) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done) {
  if (!active_ || total_ <= 0) return;
  // 1 done of 3 gives 333, drawn as 33.3% with 13 of the 40 marks (333 x 40 / 1000).
  const int permille = static_cast<int>(std::clamp<int64_t>(done * 1000 / total_, 0, 1000));
  if (permille == lastPermille_) return;  // redraw only when the figure changes
  lastPermille_ = permille;
  constexpr int kWidth = 40;
  const int filled = permille * kWidth / 1000;
  std::fprintf(stream_, "\r%s [%.*s%*s] %3d.%d%% (%lld/%lld)", label_.c_str(), filled,
               "########################################", kWidth - filled, "", permille / 10, permille % 10,
               static_cast<long long>(done), static_cast<long long>(total_));
  std::fflush(stream_);
}

void ProgressBar::Finish() {
  if (!active_) return;
  // Ends the line only if a bar was drawn, so a run with no update leaves no empty line.
  if (lastPermille_ >= 0) std::fputc('\n', stream_);
  std::fflush(stream_);
  active_ = false;
}
