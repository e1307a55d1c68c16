/*
 * Redraws a one-line text bar on standard error, and only when that is a terminal and quiet was
 * not asked for.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace app {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::string label, bool quiet)
    : label_(std::move(label)), visible_(!quiet && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(double fraction) {
  if (!visible_) return;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int percent = static_cast<int>(fraction * 100.0);
  // Frequent reports cost nothing until the whole percent changes.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  // Rounded down: 0.5 fills 15 of 30 places.
  const int filled = static_cast<int>(fraction * kBarWidth);
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kBarWidth] = 0;
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  // Makes repeated calls harmless, such as the destructor's after an explicit Finish: the newline
  // is written once.
  if (!drawn_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  drawn_ = false;
  shownPercent_ = -1;
}

}  // namespace app
