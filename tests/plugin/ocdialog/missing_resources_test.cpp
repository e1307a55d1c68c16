// Missing dialog resources: a copy of the plug-in library whose fork lacks
// the dialog template or the pop-up's control, registered as a newer Object
// Compressor, in a child run of this program (the component libraries are
// read once per process).
#include <gtest/gtest.h>
#include <lumora/appended_fork.h>
#include <lumora/result_codes.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialog_fixtures.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace ocdialog_test {
namespace {

constexpr char kChildMovieVariable[] = "OCDIALOG_CHILD_MOVIE";

std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
         (std::uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}
std::uint16_t Big16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint16_t((b.at(at) << 8) | b.at(at + 1));
}
void PutBig16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b.at(at) = std::uint8_t(v >> 8);
  b.at(at + 1) = std::uint8_t(v);
}
void PutBig32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  PutBig16(b, at, std::uint16_t(v >> 16));
  PutBig16(b, at + 2, std::uint16_t(v));
}

// The fork of a component library as the classic resource layout holds it.
class LibraryFork {
 public:
  explicit LibraryFork(std::vector<std::uint8_t> file) : file_(std::move(file)) {
    const std::size_t table = file_.size() - lumora::kForkTableSize;
    fork_ = Big32(file_, table + 16);  // the 'rsrc' entry's offset
    data_ = fork_ + Big32(file_, fork_);
    map_ = fork_ + Big32(file_, fork_ + 4);
    types_ = map_ + Big16(file_, map_ + 24);
  }

  // The byte offset of the reference entry of (type, id); 0 when missing.
  std::size_t Reference(const char (&type)[5], std::int16_t id) const {
    const int count = std::int16_t(Big16(file_, types_)) + 1;
    for (int t = 0; t < count; ++t) {
      const std::size_t entry = types_ + 2 + std::size_t(t) * 8;
      if (std::memcmp(&file_.at(entry), type, 4) != 0) continue;
      const int refs = std::int16_t(Big16(file_, entry + 4)) + 1;
      const std::size_t list = types_ + Big16(file_, entry + 6);
      for (int r = 0; r < refs; ++r)
        if (std::int16_t(Big16(file_, list + std::size_t(r) * 12)) == id)
          return list + std::size_t(r) * 12;
    }
    return 0;
  }
  // Gives the resource another id, so that none of the old one is found.
  void Renumber(const char (&type)[5], std::int16_t id, std::int16_t newId) {
    const std::size_t ref = Reference(type, id);
    ASSERT_NE(ref, 0u) << type << " " << id;
    PutBig16(file_, ref, std::uint16_t(newId));
  }
  // Raises the version in the registration record 'thng' `id`.
  void SetVersion(std::int16_t id, std::uint32_t version) {
    const std::size_t ref = Reference("thng", id);
    ASSERT_NE(ref, 0u);
    const std::size_t offset = Big32(file_, ref + 4) & 0xFFFFFF;
    PutBig32(file_, data_ + offset + 4 + 44, version);
  }
  const std::vector<std::uint8_t>& bytes() const { return file_; }

 private:
  std::vector<std::uint8_t> file_;
  std::size_t fork_ = 0, data_ = 0, map_ = 0, types_ = 0;
};

struct MissingCase {
  const char* name;
  const char* type;
  std::int16_t id;
};

class OcDialogMissingResources : public testing::TestWithParam<MissingCase> {};

TEST_P(OcDialogMissingResources, GiveResourceNotFound) {
  const MissingCase& c = GetParam();
  std::ifstream in(VREXPORT_PLUGIN, std::ios::binary);
  LibraryFork fork{std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
  char type[5] = {};
  std::memcpy(type, c.type, 4);
  fork.Renumber(reinterpret_cast<const char(&)[5]>(*type), c.id, 1);
  fork.SetVersion(-19570, 0x00010002);  // wins over the plug-in's own
  testing_support::TempDir dir;
  {
    std::ofstream out(dir / "libvrexport-damaged.so", std::ios::binary);
    out.write(reinterpret_cast<const char*>(fork.bytes().data()),
              std::streamsize(fork.bytes().size()));
  }
  const auto child =
      testing_support::Run({"/proc/self/exe", "--gtest_filter=OcDialogMissingResourcesChild.*"},
                           {"LUMORA_COMPONENT_PATH=" + dir.path().string(),
                            std::string(kChildMovieVariable) + "=" + SharedObjectMovie().path});
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out;
}

INSTANTIATE_TEST_SUITE_P(Resources, OcDialogMissingResources,
                         testing::Values(MissingCase{"DialogTemplate", "DLOG", -19570},
                                         MissingCase{"PopUpControl", "CNTL", 400}),
                         [](const testing::TestParamInfo<MissingCase>& info) {
                           return std::string(info.param.name);
                         });

// The child's half: only registered in a child run.
class ChildRun : public testing::Test {
 public:
  void TestBody() override {
    Compressor compressor;
    ASSERT_NE(compressor.instance, nullptr);
    OpenMovie movie{std::getenv(kChildMovieVariable)};
    const DialogRun run = RunDialog(compressor, movie.movie, "click 1");
    EXPECT_EQ(run.result, lumora::kResNotFoundErr);
    EXPECT_EQ(run.eventsLeft, 1) << "a dialog ran";
    EXPECT_EQ(compressor.Storage().dialogCompressionState, nullptr);
  }
};

const bool kChildRegistered =
    std::getenv(kChildMovieVariable) &&
    (testing::RegisterTest("OcDialogMissingResourcesChild", "GivesResourceNotFound", nullptr,
                           nullptr, __FILE__, __LINE__,
                           []() -> testing::Test* { return new ChildRun; }),
     true);

}  // namespace
}  // namespace ocdialog_test
