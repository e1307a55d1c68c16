// Sets a movie's active range to the whole movie for a scope and gives the
// saved range back at its end, on every path.
#pragma once

#include <lumora/types.h>

#include "host/host_ops.h"

namespace vrx::flattener {

class WholeMovieRange {
 public:
  explicit WholeMovieRange(lumora::Movie movie) : movie_(movie) {
    host::GetMovieActiveRange(movie_, &start_, &duration_);
    host::SetMovieActiveRange(movie_, -1, -1);
  }
  ~WholeMovieRange() { host::SetMovieActiveRange(movie_, start_, duration_); }
  WholeMovieRange(const WholeMovieRange&) = delete;
  WholeMovieRange& operator=(const WholeMovieRange&) = delete;

 private:
  lumora::Movie movie_;
  lumora::TimeValue start_ = -1;
  lumora::TimeValue duration_ = -1;
};

}  // namespace vrx::flattener
