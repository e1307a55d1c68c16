// Damaged first-generation movies, made by changing bytes of a made movie:
// `vrexport info` names each problem in its problems list, keeps describing
// the rest and exits with 0, as it does for damaged second-generation
// movies.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "support/run.h"
#include "support/temp_dir.h"
#include "v1info_support.h"

namespace v1info_test {
namespace {

constexpr std::size_t kNone = std::size_t(-1);

// Offset of the occurrence-th (from 0) entry or atom of that type whose
// size field says size (0: any size).
std::size_t Find(const Bytes& b, const char* type, std::uint32_t size, int occurrence = 0) {
  for (std::size_t i = 0; i + 8 <= b.size(); ++i)
    if (std::memcmp(&b[i + 4], type, 4) == 0 && (size == 0 || U32(b, i) == size) &&
        occurrence-- == 0)
      return i;
  return kNone;
}

std::size_t Only(const Bytes& b, const char* type, std::uint32_t size) {
  const std::size_t at = Find(b, type, size);
  EXPECT_NE(at, kNone) << type;
  EXPECT_EQ(Find(b, type, size, 1), kNone) << "more than one '" << type << "'";
  return at;
}

void SetSize(Bytes& b, const char* type, std::uint32_t size, std::uint32_t to) {
  const std::size_t at = Only(b, type, size);
  if (at != kNone) SetU32(b, at, to);
}

// The 152-byte 'pano' description of the 'STpn' track names another track.
void RenameTrack(Bytes& b, std::size_t field, std::uint32_t id) {
  const std::size_t at = Only(b, "pano", 152);
  if (at != kNone) SetU32(b, at + field, id);
}

// The 'NAVG' user data item keeps 40 of its 48 bytes; a free item takes the
// other 8 so that the user data stays whole.
void ShortenNavigation(Bytes& b) {
  const std::size_t at = Only(b, "NAVG", 56);
  if (at == kNone) return;
  SetU32(b, at, 48);
  SetU32(b, at + 48, 8);
  std::memcpy(&b[at + 52], "free", 4);
}

struct DamageCase {
  std::string name;
  std::vector<std::string> make;  // KIND, then options
  void (*damage)(Bytes&);
  std::string problem;  // a part of the problem info reports
};

const DamageCase kCases[] = {
    {"HeaderShorterThan64Bytes",
     {"pano1"},
     [](Bytes& b) { SetSize(b, "pHdr", 64, 40); },
     "sample 1: the 'pHdr' header holds 40 bytes, not 64"},
    {"HotspotEntryOverrunsTheSample",
     {"pano1"},
     [](Bytes& b) { SetSize(b, "pHot", 124, 0x10000); },
     "entry at byte 64 ('pHot') claims 65536 bytes, but the sample has"},
    {"PreviewEntryOverrunsTheSample",
     {"pano1"},
     [](Bytes& b) {
       const std::size_t at = Only(b, "lrpc", 0);
       if (at != kNone) SetU32(b, at, U32(b, at) + 1);
     },
     "entry at byte 188 ('lrpc') claims"},
    {"EntrySmallerThanItsHeader",
     {"pano1", "--hotspots", "0"},
     [](Bytes& b) { SetSize(b, "pHot", 12, 4); },
     "('pHot'): its size 4 is less than its 8-byte header"},
    {"HotspotTableListsMoreThanItHolds",
     {"pano1"},
     [](Bytes& b) {
       const std::size_t at = Only(b, "pHot", 124);
       if (at != kNone) SetU16(b, at + 10, 5);
     },
     "the 'pHot' table lists 5 hotspots, but its 124 bytes hold 2"},
    {"SecondNodeHeaderShort",
     {"pano1", "--nodes", "3"},
     [](Bytes& b) {
       const std::size_t at = Find(b, "pHdr", 64, 1);
       ASSERT_NE(at, kNone);
       SetU32(b, at, 16);
     },
     "sample 2: the 'pHdr' header holds 16 bytes, not 64"},
    {"SceneTrackMissing",
     {"pano1"},
     [](Bytes& b) { RenameTrack(b, 20, 99); },
     "names scene track ID 99, which the movie does not have"},
    {"HotspotTrackMissing",
     {"pano1"},
     [](Bytes& b) { RenameTrack(b, 52, 77); },
     "names hotspot track ID 77, which the movie does not have"},
    {"NavigationRecordOfTheWrongSize",
     {"object1"},
     ShortenNavigation,
     "the 'NAVG' navigation record holds 40 bytes, not 48"},
    {"NavigationRecordMissing",
     {"object1"},
     [](Bytes& b) {
       const std::size_t at = Only(b, "NAVG", 56);
       if (at != kNone) std::memcpy(&b[at + 4], "NAVX", 4);
     },
     "the movie has no 'NAVG' navigation record"},
    {"NavigationRecordNamesMoreViewsThanTheTrackHolds",
     {"object1", "--columns", "6"},
     [](Bytes& b) {
       const std::size_t at = Only(b, "NAVG", 56);
       if (at != kNone) SetU16(b, at + 8 + 2, 7);
     },
     "'NAVG' names 7 columns x 1 rows x 1 frames per view, but view track 1 holds 6 frames"},
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedFirstGeneration : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFirstGeneration, InfoReportsTheProblem) {
  const DamageCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "damaged.mov";
  ASSERT_EQ(MakeMovie(c.make, out), 0);
  Bytes bytes = vrmake_test::ReadFile(out);
  c.damage(bytes);
  if (HasFailure()) return;
  vrmake_test::WriteFile(out, bytes);

  const Json info = vrmake_test::Info(out);
  const bool object = c.make[0] == "object1";
  const bool nodes = c.make.size() > 1 && c.make[1] == "--nodes";
  EXPECT_EQ(info["kind"].text, object ? "vro1" : nodes ? "vrm1" : "vrp1");
  const Json& problems = info["vr"]["problems"];
  ASSERT_GE(problems.size(), 1u);
  bool named = false;
  for (const Json& p : problems.items) named = named || p.text.find(c.problem) != std::string::npos;
  EXPECT_TRUE(named) << "problems: " << problems[0].text;
  // The tracks and the undamaged parts are still described.
  EXPECT_GE(info["tracks"].size(), 1u);
  if (nodes) {
    const Json& n = info["vr"]["nodes"];
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0]["id"].Int(), 1);
    EXPECT_TRUE(n[1]["header"].IsNull());
    EXPECT_EQ(n[2]["id"].Int(), 3);
  }

  auto text = testing_support::RunVrexport({"info", out});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("problem: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(c.problem), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFirstGeneration, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace v1info_test
