// Damaged VR movies, made by changing bytes of a made movie: `vrexport info`
// names each problem and never crashes; the rest of the movie is still
// described.
#include <gtest/gtest.h>

#include <cstring>

#include "support/run.h"
#include "support/temp_dir.h"
#include "vrmake_support.h"

namespace vrmake_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kNone = std::size_t(-1);

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// Offset of the header of the only atom of that type whose size field says
// `size` (the type follows the 4-byte size).
std::size_t FindAtom(const Bytes& b, const char* type, std::uint32_t size) {
  std::size_t found = kNone;
  for (std::size_t i = 0; i + 8 <= b.size(); ++i)
    if (std::memcmp(&b[i + 4], type, 4) == 0 && U32(b, i) == size) {
      if (found != kNone) return kNone;  // not unique: the test cannot tell which
      found = i;
    }
  return found;
}

// The atom claims 8 more bytes than its parent holds.
void LieAboutSize(Bytes& b, const char* type, std::uint32_t size) {
  const std::size_t at = FindAtom(b, type, size);
  ASSERT_NE(at, kNone) << type;
  SetU32(b, at, size + 8);
}

// The first leaf of a container's root gives its last 24 bytes to a new
// sibling atom, so that the container stays sound but the leaf's data is
// 24 bytes short.
void ShrinkFirstLeaf(Bytes& b, const char* type, std::uint32_t size) {
  const std::size_t at = FindAtom(b, type, size);
  ASSERT_NE(at, kNone) << type;
  const std::size_t root = at - 20;
  ASSERT_EQ(std::memcmp(&b[root + 4], "sean", 4), 0) << "not the root's first child";
  SetU32(b, at, size - 24);
  const std::size_t sibling = at + size - 24;
  std::fill(b.begin() + std::ptrdiff_t(sibling), b.begin() + std::ptrdiff_t(sibling + 24), 0);
  SetU32(b, sibling, 24);
  std::memcpy(&b[sibling + 4], "pad ", 4);
  SetU32(b, sibling + 8, 1);
  const std::uint16_t children = std::uint16_t((b[root + 14] << 8) | b[root + 15]) + 1;
  b[root + 14] = std::uint8_t(children >> 8);
  b[root + 15] = std::uint8_t(children);
}

// A one-entry track reference atom of the movie names another track ID.
void Retarget(Bytes& b, const char* type, std::uint32_t from, std::uint32_t to) {
  std::size_t found = kNone;
  for (std::size_t i = 0; i + 12 <= b.size(); ++i)
    if (U32(b, i) == 12 && std::memcmp(&b[i + 4], type, 4) == 0 && U32(b, i + 8) == from) {
      ASSERT_EQ(found, kNone) << "more than one '" << type << "' reference to " << from;
      found = i;
    }
  ASSERT_NE(found, kNone) << type;
  SetU32(b, found + 8, to);
}

struct DamageCase {
  std::string name;
  std::vector<std::string> make;  // KIND, then options; OUT is put after KIND
  void (*damage)(Bytes&);
  std::string problem;  // a part of the problem info reports
};

const DamageCase kCases[] = {
    {"PanoramaNodeAtomsLieAboutSizes",
     {"pano"},
     [](Bytes& b) { LieAboutSize(b, "pdat", 104); },
     "node sample's atom container is damaged"},
    {"ObjectNodeAtomsLieAboutSizes",
     {"object"},
     [](Bytes& b) { LieAboutSize(b, "obji", 108); },
     "node sample's atom container is damaged"},
    {"NodeHeaderLiesAboutItsSize",
     {"pano"},
     [](Bytes& b) { LieAboutSize(b, "ndhd", 48); },
     "node information sample is damaged"},
    {"WorldHeaderLiesAboutItsSize",
     {"object"},
     [](Bytes& b) { LieAboutSize(b, "vrsc", 44); },
     "world atom container in its sample description is damaged"},
    {"PanoramaRecordOfTheWrongSize",
     {"pano"},
     [](Bytes& b) { ShrinkFirstLeaf(b, "pdat", 104); },
     "'pdat' record holds 60 bytes, not 84"},
    {"ObjectRecordOfTheWrongSize",
     {"object"},
     [](Bytes& b) { ShrinkFirstLeaf(b, "obji", 108); },
     "'obji' record holds 64 bytes, not 88"},
    {"PanoramaImageTrackMissing",
     {"pano"},
     [](Bytes& b) { Retarget(b, "imgt", 3, 99); },
     "names track ID 99, which the movie does not have"},
    {"PanoramaHotspotTrackMissing",
     {"pano", "--hotspots", "2"},
     [](Bytes& b) { Retarget(b, "hott", 4, 77); },
     "names track ID 77, which the movie does not have"},
    {"ObjectImageTrackMissing",
     {"object"},
     [](Bytes& b) { Retarget(b, "imgt", 3, 42); },
     "names track ID 42, which the movie does not have"},
};

class DamagedMovie : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedMovie, InfoReportsTheProblem) {
  const DamageCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "damaged.mov";
  std::vector<std::string> args{c.make[0], out};
  args.insert(args.end(), c.make.begin() + 1, c.make.end());
  ASSERT_EQ(Make(args), 0);
  Bytes bytes = ReadFile(out);
  c.damage(bytes);
  if (HasFatalFailure()) return;
  WriteFile(out, bytes);

  const Json info = Info(out);
  EXPECT_EQ(info["kind"].text, c.make[0] == "pano" ? "vrp2" : "vro2");
  const Json& problems = info["vr"]["problems"];
  ASSERT_GE(problems.size(), 1u);
  bool named = false;
  for (const Json& p : problems.items) named = named || p.text.find(c.problem) != std::string::npos;
  EXPECT_TRUE(named) << "problems: " << problems[0].text;
  // The tracks themselves are still described.
  EXPECT_GE(info["tracks"].size(), 3u);

  auto text = testing_support::RunVrexport({"info", out});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("problem: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(c.problem), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedMovie, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(UndamagedMovie, HasNoProblemsAndAMovieWithoutVrHasNoVrSection) {
  testing_support::TempDir dir;
  ASSERT_EQ(Make({"pano", dir / "p.mov"}), 0);
  EXPECT_EQ(Info(dir / "p.mov")["vr"]["problems"].size(), 0u);
  auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mjpeg",
                                 dir / "plain.mov"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json plain = Info(dir / "plain.mov");
  EXPECT_TRUE(plain["kind"].IsNull());
  EXPECT_TRUE(plain["vr"].IsNull());
}

}  // namespace
}  // namespace vrmake_test
