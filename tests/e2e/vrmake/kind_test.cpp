// The movie kind `vrexport info` reports, on made movies changed byte by
// byte: a disabled world track hands the decision to the first-generation
// rules (an enabled 'STpn' track, then the 'ctyp' controller type read
// big-endian); a world track without a panorama or object track is no VR
// movie.
#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.h"
#include "vrmake_support.h"

namespace vrmake_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t Find(const Bytes& b, const char* pattern, std::size_t n) {
  for (std::size_t i = 0; i + n <= b.size(); ++i)
    if (std::memcmp(&b[i], pattern, n) == 0) return i;
  return std::size_t(-1);
}

// Clears the enabled flag of the first track (the world track).
void DisableWorld(Bytes& b) {
  const std::size_t at = Find(b, "tkhd", 4);
  ASSERT_NE(at, std::size_t(-1));
  b[at + 7] &= std::uint8_t(~1);
}

// Replaces the 4 bytes of the movie's 'ctyp' item.
void SetController(Bytes& b, const char* code) {
  const std::size_t at = Find(b,
                              "\0\0\0\x0c"
                              "ctyp",
                              8);
  ASSERT_NE(at, std::size_t(-1));
  std::memcpy(&b[at + 8], code, 4);
}

// Renames the media type of the node track's handler.
void RenameNodeMedia(Bytes& b, const char* from) {
  std::string pattern = std::string("mhlr") + from;
  const std::size_t at = Find(b, pattern.c_str(), 8);
  ASSERT_NE(at, std::size_t(-1));
  std::memcpy(&b[at + 4], "xxxx", 4);
}

struct KindCase {
  std::string name;
  std::string makeKind;
  void (*change)(Bytes&);
  std::string kind;  // empty: no VR kind (null)
};

const KindCase kCases[] = {
    {"Panorama", "pano", [](Bytes&) {}, "vrp2"},
    {"Object", "object", [](Bytes&) {}, "vro2"},
    {"DisabledWorldWithItsOwnControllerType", "pano", [](Bytes& b) { DisableWorld(b); }, ""},
    {"DisabledWorldObjectController", "pano",
     [](Bytes& b) {
       DisableWorld(b);
       SetController(b, "stna");
     },
     "vro1"},
    {"DisabledWorldPanoramaController", "object",
     [](Bytes& b) {
       DisableWorld(b);
       SetController(b, "stpn");
     },
     "vrp1"},
    {"DisabledWorldUpperCasePanoramaController", "object",
     [](Bytes& b) {
       DisableWorld(b);
       SetController(b, "STpn");
     },
     "vrp1"},
    {"DisabledWorldControllerStoredLittleEndian", "object",
     [](Bytes& b) {
       DisableWorld(b);
       SetController(b, "ants");
     },
     ""},
    {"WorldWithoutNodeTrack", "pano", [](Bytes& b) { RenameNodeMedia(b, "pano"); }, ""},
    {"WorldWithoutObjectTrack", "object", [](Bytes& b) { RenameNodeMedia(b, "obje"); }, ""},
};

class MovieKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(MovieKind, IsReportedByInfo) {
  const KindCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "movie.mov";
  ASSERT_EQ(Make({c.makeKind, out}), 0);
  Bytes bytes = ReadFile(out);
  c.change(bytes);
  if (HasFatalFailure()) return;
  WriteFile(out, bytes);
  const Json info = Info(out);
  if (c.kind.empty()) {
    EXPECT_TRUE(info["kind"].IsNull()) << info["kind"].text;
  } else {
    EXPECT_EQ(info["kind"].text, c.kind);
  }
  // Every VR kind carries its structure; a movie of no kind has none.
  EXPECT_EQ(info["vr"].IsNull(), c.kind.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, MovieKind, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vrmake_test
