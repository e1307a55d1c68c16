// A one-line progress bar on standard error, redrawn in place. It draws only
// when standard error is a terminal and the user did not ask for quiet, so
// that logs and pipes get no control characters.
#pragma once

#include <string>

namespace app {

class ProgressBar {
 public:
  ProgressBar(std::string label, bool quiet);
  ~ProgressBar();  // ends the line if one was drawn
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool Visible() const { return visible_; }
  // fraction 0 .. 1; redraws only when the shown percentage changes.
  void Update(double fraction);
  // Leaves the line as it is and moves to the next one.
  void Finish();

 private:
  std::string label_;
  bool visible_;
  bool drawn_ = false;
  int shownPercent_ = -1;
};

}  // namespace app
