/*
 * Builds test movies by running the vrexport tool and opens them through the host calls. Most
 * failures are only recorded as test expectations, so callers go by the returned bool or check the
 * movie pointer before going on.
 */
#include "made_movie.h"

#include <gtest/gtest.h>

#include "host/host_ops.h"
#include "support/run.h"

namespace flatobj_test {

namespace host = vrx::host;

bool MakeMovie(const std::vector<std::string>& args) {
  std::vector<std::string> all{"make"};
  all.insert(all.end(), args.begin(), args.end());
  const testing_support::RunResult r = testing_support::RunVrexport(all);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0;
}

lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr result = host::MakeFileSpecFromPath(path.c_str(), &spec);
  // -43 means file not found and is accepted because an output path names a file that does not
  // exist yet.
  EXPECT_TRUE(result == 0 || result == -43) << path << ": " << result;
  return spec;
}

OpenedMovie::OpenedMovie(const std::string& path) {
  lumora::FileSpec spec = SpecFor(path);
  EXPECT_EQ(host::OpenMovieFileRef(&spec, &ref_, 1), 0);
  EXPECT_EQ(host::LoadMovieFromFile(&movie, ref_, nullptr, nullptr, 0, nullptr), 0);
}

OpenedMovie::~OpenedMovie() {
  // The movie goes before the file it was loaded from; each is tested because opening or loading
  // can have failed.
  if (movie) host::DisposeMovieObject(movie);
  if (ref_) host::CloseMovieFileRef(ref_);
}

}  // namespace flatobj_test
