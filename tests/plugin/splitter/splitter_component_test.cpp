// The Splitter driven as a component: settings, ValidateMovie, ExportToFile
// on tours and other movies made by vrexport make, its progress messages,
// the hotspots it keeps, and the world it reduces to one node.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <vector>

#include "host/host_ops.h"
#include "model/element_list.h"
#include "model/movie_object.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "splitter/node_movie_assembly.h"
#include "splitter/splitter_globals.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace host = vrx::host;
using lumora::FourCharCode;
using Bytes = std::vector<std::uint8_t>;

// Finds the registered component, opens an instance and sends it requests by selector, as a host
// program would. The tests first carry settings into and out of the instance, then export movies
// made by vrexport into a temporary folder and look at result codes, progress messages, file names
// and hotspots. A final test skips the component and calls the world reduction directly on a
// sample built in memory. Settings are also read and set straight in the instance's storage, which
// ties these tests to the layout of the plug-in's globals.
class Splitter {
 public:
  Splitter() {
    const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                            FourCharCode("vrsp"), 0, 0};
    lumora::Component c = host::FindComponentMatching(nullptr, &want);
    EXPECT_NE(c, nullptr);
    // EXPECT_NE doesn't end the constructor, so this keeps a missing component from being opened.
    // The instance then stays null, and the destructor skips closing it.
    if (c) {
      EXPECT_EQ(host::OpenComponentInstance(c, &instance_), 0);
    }
  }
  ~Splitter() {
    if (instance_) host::CloseComponentInstance(instance_);
  }
  // Packs the parameters into a request in the order given and passes it to the instance. There is
  // room for eight words; a longer list would write past the array.
  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params) {
    lumora::ComponentRequest<8> request{};
    request.head.what = selector;
    request.head.paramSize = std::uint8_t(params.size() * sizeof(lumora::Word));
    std::size_t n = 0;
    for (lumora::Word w : params) request.params[n++] = w;
    return host::CallComponent(instance_, &request.head);
  }
  // A reference into the live instance: a test that writes here changes what the next call sees.
  vrx::splitter::SplitterGlobals& Storage() {
    return *reinterpret_cast<vrx::splitter::SplitterGlobals*>(host::GetInstanceStorage(instance_));
  }
  // The expected vectors in the tests follow this order: HTML file, overwriting, Flattener,
  // controller, targeting the player itself.
  std::vector<int> Flags() {
    auto& s = Storage();
    return {s.generateHtml, s.overwriteFiles, s.useFlattener, s.showController, s.targetMyself};
  }
  lumora::ComponentResult SetSettings(lumora::AtomContainer c) {
    return Call(lumora::kMovieExportSetSettingsSelect, {lumora::ToWord(c)});
  }
  lumora::ComponentResult Export(const lumora::FileSpec& spec, lumora::Movie movie) {
    return Call(lumora::kMovieExportToFileSelect,
                {lumora::ToWord(&spec), lumora::ToWord(movie), 0, 0, 0});
  }
  int Validate(lumora::Movie movie) {
    // Neither true nor false, so a call that reports success without storing an answer doesn't
    // pass for one.
    lumora::Boolean valid = 7;
    EXPECT_EQ(Call(lumora::kMovieExportValidateSelect,
                   {lumora::ToWord(movie), 0, lumora::ToWord(&valid)}),
              0);
    return valid;
  }

 private:
  lumora::ComponentInstance instance_ = nullptr;
};

lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr r = host::MakeFileSpecFromPath(path.c_str(), &spec);
  // An output file doesn't exist yet, so "file not found" is as good as success here.
  EXPECT_TRUE(r == 0 || r == lumora::kFileNotFoundErr) << path;
  return spec;
}

// A movie loaded from a file, held open with its file for the length of a scope. The movie is
// disposed of before the file it came from is closed.
class Opened {
 public:
  explicit Opened(const std::string& path) {
    lumora::FileSpec spec = SpecFor(path);
    EXPECT_EQ(host::OpenMovieFileRef(&spec, &ref_, 1), 0) << path;
    EXPECT_EQ(host::LoadMovieFromFile(&movie, ref_, nullptr, nullptr, 0, nullptr), 0) << path;
  }
  ~Opened() {
    if (movie) host::DisposeMovieObject(movie);
    if (ref_) host::CloseMovieFileRef(ref_);
  }
  lumora::Movie movie = nullptr;

 private:
  std::int16_t ref_ = 0;
};

void Make(const std::vector<std::string>& args) {
  std::vector<std::string> all{"make"};
  all.insert(all.end(), args.begin(), args.end());
  const auto r = testing_support::RunVrexport(all);
  // This assertion leaves just this helper. The calling test goes on and is marked as failed.
  ASSERT_EQ(r.status, 0) << r.err;
}

// Builds a settings container: one 'VRSp' parent with the given children, all with ID 1. The
// caller has to dispose of it.
lumora::AtomContainer Settings(const std::vector<std::pair<const char*, Bytes>>& children) {
  lumora::AtomContainer c = nullptr;
  EXPECT_EQ(host::NewAtomContainer(&c), 0);
  host::InsertChildAtom(c, 0, FourCharCode("VRSp"), 1, 0, 0, nullptr, nullptr);
  for (const auto& [type, bytes] : children) {
    // Looked up anew for each child, because the insertion before it may have moved the parent.
    const lumora::AtomRef parent = host::FindChildAtomById(c, 0, FourCharCode("VRSp"), 1);
    std::uint32_t code = 0;
    // Packs the four letters with the first in the highest byte, as FourCharCode does for a
    // literal, which can't be used on a type known only at run time.
    for (int i = 0; i < 4; ++i) code = (code << 8) | std::uint8_t(type[i]);
    host::InsertChildAtom(c, parent, code, 1, 0, std::int32_t(bytes.size()), bytes.data(), nullptr);
  }
  return c;
}

// A flag without a child goes back to 1. A child counts only if it is one byte long: the two zero
// bytes of 'Shco' are ignored and the flag stays on.
TEST(SplitterSettings, SetSettingsResetsToOnAndTakesOneByteChildren) {
  Splitter s;
  const struct {
    std::vector<std::pair<const char*, Bytes>> children;
    std::vector<int> flags;
  } cases[] = {
      {{}, {1, 1, 1, 1, 1}},
      {{{"Owfi", {0}}}, {1, 0, 1, 1, 1}},
      {{{"Shco", {0, 0}}}, {1, 1, 1, 1, 1}},
      {{{"Ghtm", {0}}, {"Usef", {0}}, {"Tgtm", {0}}}, {0, 1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    // Both are switched off first, so that a 1 afterwards proves a reset and not a value left over
    // from the case before.
    s.Storage().overwriteFiles = 0;
    s.Storage().showController = 0;
    lumora::AtomContainer settings = Settings(c.children);
    EXPECT_EQ(s.SetSettings(settings), 0);
    EXPECT_EQ(s.Flags(), c.flags);
    host::DisposeAtomContainer(settings);
  }
  // A container without even the 'VRSp' parent resets the flags in the same way.
  lumora::AtomContainer empty = nullptr;
  host::NewAtomContainer(&empty);
  s.Storage().generateHtml = 0;
  EXPECT_EQ(s.SetSettings(empty), 0);
  EXPECT_EQ(s.Flags(), (std::vector<int>{1, 1, 1, 1, 1}));
  host::DisposeAtomContainer(empty);
}

TEST(SplitterSettings, GetSettingsThenSetSettingsReproducesThemOnANewInstance) {
  Splitter a, b;
  a.Storage().overwriteFiles = 0;
  a.Storage().targetMyself = 0;
  lumora::AtomContainer saved = nullptr;
  ASSERT_EQ(a.Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(&saved)}), 0);
  const lumora::AtomRef parent = host::FindChildAtomById(saved, 0, FourCharCode("VRSp"), 1);
  ASSERT_NE(parent, 0);
  // One child for each of the five flags; 'Flat' would be a sixth.
  EXPECT_EQ(host::CountChildAtoms(saved, parent, 0), 5);  // no Flattener settings held
  EXPECT_EQ(b.SetSettings(saved), 0);
  EXPECT_EQ(b.Flags(), a.Flags());
  host::DisposeAtomContainer(saved);
}

TEST(SplitterSettings, FlattenerSettingsTravelInTheirOwnChild) {
  Splitter s;
  lumora::AtomContainer flattener = Settings({});  // any valid container
  // The nested settings travel as the raw bytes of a whole container, which become the data of the
  // 'Flat' child.
  const Bytes bytes(*flattener, *flattener + host::GetHandleBlockSize(flattener));
  lumora::AtomContainer settings = Settings({{"Flat", bytes}});
  ASSERT_EQ(s.SetSettings(settings), 0);
  ASSERT_NE(s.Storage().flattenerSettings, nullptr);
  EXPECT_EQ(Bytes(*s.Storage().flattenerSettings,
                  *s.Storage().flattenerSettings + host::GetHandleBlockSize(flattener)),
            bytes);
  lumora::AtomContainer back = nullptr;
  ASSERT_EQ(s.Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(&back)}), 0);
  const lumora::AtomRef parent = host::FindChildAtomById(back, 0, FourCharCode("VRSp"), 1);
  EXPECT_NE(host::FindChildAtomById(back, parent, FourCharCode("Flat"), 1), 0);
  // A damaged child leaves the held settings alone.
  lumora::AtomContainer damaged = Settings({{"Flat", {1, 2, 3}}});
  // The damaged child isn't reported: the call still succeeds, and the settings held from before
  // remain.
  ASSERT_EQ(s.SetSettings(damaged), 0);
  EXPECT_NE(s.Storage().flattenerSettings, nullptr);
  for (lumora::AtomContainer c : {flattener, settings, back, damaged})
    host::DisposeAtomContainer(c);
}

TEST(SplitterSettings, SelectorsItAnswers) {
  Splitter s;
  // The selectors are passed as a parameter of the can-do request, so none of them is itself
  // carried out.
  for (const auto& [selector, can] : std::map<std::int16_t, int>{
           {0x89, 0}, {0x8A, 0}, {0x8F, 0}, {0x86, 1}, {0x8C, 1}, {0x8D, 1}, {0x81, 1}, {0x88, 1}})
    EXPECT_EQ(s.Call(lumora::kComponentCanDoSelect, {lumora::Word(selector)}), can) << selector;
}

// GoogleTest builds a new fixture for each test, so every test has a folder of its own and file
// names can repeat between them.
class SplitterExport : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  testing_support::TempDir dir_;
};

// The number of nodes doesn't decide alone: the "pano1" movie has two nodes as well and is
// refused. A null movie gets the answer 0, not an error code.
TEST_F(SplitterExport, ValidateAcceptsOnlySecondGenerationTours) {
  Make({"tour", Path("tour.mov"), "--nodes", "2"});
  Make({"pano", Path("pano.mov")});
  Make({"object", Path("object.mov")});
  Make({"pano1", Path("tour1.mov"), "--nodes", "2"});
  Splitter s;
  const std::map<std::string, int> expected = {
      {"tour.mov", 1}, {"pano.mov", 0}, {"object.mov", 0}, {"tour1.mov", 0}};
  for (const auto& [name, valid] : expected) {
    Opened m(Path(name));
    EXPECT_EQ(s.Validate(m.movie), valid) << name;
  }
  EXPECT_EQ(s.Validate(nullptr), 0);
}

// Nothing to split counts as success with code 0, which differs from the completion code a real
// split returns.
TEST_F(SplitterExport, ASingleNodeMovieWritesNothing) {
  Make({"pano", Path("pano.mov")});
  Opened m(Path("pano.mov"));
  Splitter s;
  fs::create_directory(Path("out"));
  EXPECT_EQ(s.Export(SpecFor(Path("out/x.mov")), m.movie), 0);
  EXPECT_TRUE(fs::is_empty(Path("out")));
}

// Unlike a movie with a single node, one with no VR track is an error, and it too must leave the
// output folder empty.
TEST_F(SplitterExport, AMovieWithoutVrStructureIsRefused) {
  lumora::Movie empty = host::NewEmptyMovie(0);
  ASSERT_NE(empty, nullptr);
  Splitter s;
  fs::create_directory(Path("out"));
  EXPECT_EQ(s.Export(SpecFor(Path("out/x.mov")), empty), lumora::kInvalidTrackErr);
  EXPECT_TRUE(fs::is_empty(Path("out")));
  host::DisposeMovieObject(empty);
}

// One call of the progress function. The defaulted comparison lets a test check a whole sequence
// of calls at once.
struct Message {
  std::int16_t message, operation;
  lumora::Fixed fraction;
  bool operator==(const Message&) const = default;
};

lumora::OSErr Record(lumora::Movie, std::int16_t message, std::int16_t operation,
                     lumora::Fixed fraction, lumora::Word refCon) {
  // The reference constant carries the address of the test's vector, which must outlive the
  // export.
  reinterpret_cast<std::vector<Message>*>(refCon)->push_back({message, operation, fraction});
  return 0;
}

// Fractions are 16.16 fixed point, so 0x8000 is a half and 0x10000 is one. Message 0 opens the
// progress, message 1 follows each of the two nodes with 1/2 and 2/2, and message 2 closes it. The
// completion code is nonzero though all went well, so callers must not treat it as a failure.
TEST_F(SplitterExport, ATwoNodeTourEndsWithTheCompletionCodeAndReportsPerNode) {
  Make({"tour", Path("tour.mov"), "--nodes", "2"});
  Opened m(Path("tour.mov"));
  // Set to something other than the whole movie, so the check after the export can tell that the
  // caller's active range was left as it was.
  host::SetMovieActiveRange(m.movie, 60, 120);
  Splitter s;
  std::vector<Message> messages;
  ASSERT_EQ(s.Call(lumora::kMovieExportSetProgressProcSelect,
                   {lumora::ToWord(&Record), lumora::ToWord(&messages)}),
            0);
  fs::create_directory(Path("out"));
  EXPECT_EQ(s.Export(SpecFor(Path("out/t.mov")), m.movie), lumora::kSplitCompleteErr);
  EXPECT_EQ(messages,
            (std::vector<Message>{{0, 1, 0}, {1, 1, 0x8000}, {1, 1, 0x10000}, {2, 1, 0x10000}}));
  lumora::TimeValue start = 0, duration = 0;
  host::GetMovieActiveRange(m.movie, &start, &duration);
  EXPECT_EQ(start, 60);
  EXPECT_EQ(duration, 120);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Path("out"))) names.push_back(e.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"t_001.mov", "t_002.mov", "t_HS.html"}));
}

// Refuses at message 1, the report after a node, which makes the second call the one that cancels.
// The operation is recorded as a fixed 1, so this test says nothing about it.
lumora::OSErr CancelSecond(lumora::Movie, std::int16_t message, std::int16_t,
                           lumora::Fixed fraction, lumora::Word refCon) {
  reinterpret_cast<std::vector<Message>*>(refCon)->push_back({message, 1, fraction});
  return message == 1 ? lumora::kUserCanceledErr : 0;
}

TEST_F(SplitterExport, ACancelAfterANodeKeepsItsFileAndSendsClose) {
  Make({"tour", Path("tour.mov"), "--nodes", "2", "--node-types", "pano"});
  Opened m(Path("tour.mov"));
  Splitter s;
  std::vector<Message> messages;
  s.Call(lumora::kMovieExportSetProgressProcSelect,
         {lumora::ToWord(&CancelSecond), lumora::ToWord(&messages)});
  fs::create_directory(Path("out"));
  EXPECT_EQ(s.Export(SpecFor(Path("out/t.mov")), m.movie), lumora::kUserCanceledErr);
  // The close message still arrives after the cancel, with the full fraction, although one node of
  // two was done.
  EXPECT_EQ(messages, (std::vector<Message>{{0, 1, 0}, {1, 1, 0x8000}, {2, 1, 0x10000}}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Path("out"))) names.push_back(e.path().filename());
  // The first node's file was finished before the cancel and stays; neither the second node's file
  // nor the HTML file is written.
  EXPECT_EQ(names, (std::vector<std::string>{"t_001.mov"}));
}

// The destination is passed as an alias with its type code instead of a file spec. Both ways must
// lead to the same folder and stem.
TEST_F(SplitterExport, ADataReferenceNamesTheFolderAndStemAsAFileSpecWould) {
  Make({"tour", Path("tour.mov"), "--nodes", "2", "--node-types", "pano"});
  Opened m(Path("tour.mov"));
  Splitter s;
  fs::create_directory(Path("out"));
  const lumora::FileSpec spec = SpecFor(Path("out/ref.mov"));
  lumora::AliasHandle alias = nullptr;
  ASSERT_EQ(host::NewAliasForFile(nullptr, &spec, &alias), 0);
  EXPECT_EQ(s.Call(lumora::kMovieExportToDataRefSelect,
                   {lumora::ToWord(alias), lumora::Word(FourCharCode("alis")),
                    lumora::ToWord(m.movie), 0, 0, 0}),
            lumora::kSplitCompleteErr);
  EXPECT_TRUE(fs::exists(Path("out/ref_001.mov")));
  EXPECT_TRUE(fs::exists(Path("out/ref_002.mov")));
  // The name given is just the source of the stem: no file is written under it.
  EXPECT_FALSE(fs::exists(Path("out/ref.mov")));
  host::DisposeHandleBlock(alias);
}

// The 'hots' atoms of each node's information sample, by hotspot ID, as
// stored.
std::map<std::int32_t, Bytes> Hotspots(lumora::AtomContainer info) {
  std::map<std::int32_t, Bytes> out;
  const lumora::AtomRef parent = host::FindChildAtomById(info, 0, FourCharCode("hspa"), 1);
  // Without an 'hspa' parent the count is 0 and the map stays empty, rather than counting children
  // of the container's root.
  const std::int32_t n = parent ? host::CountChildAtoms(info, parent, FourCharCode("hots")) : 0;
  // Child atoms are counted from 1.
  for (std::int32_t i = 1; i <= n; ++i) {
    lumora::AtomId id = 0;
    const lumora::AtomRef atom =
        host::FindChildAtomByIndex(info, parent, FourCharCode("hots"), i, &id);
    // An atom reference is used as a byte offset from the start of the container. The atom begins
    // with its own size, high byte first, so the copy holds its header and all its children.
    const auto* at = reinterpret_cast<const std::uint8_t*>(*info) + atom;
    const std::uint32_t size = (std::uint32_t(at[0]) << 24) | (at[1] << 16) | (at[2] << 8) | at[3];
    out[std::int32_t(id)] = Bytes(at, at + size);
  }
  return out;
}

// Gives one map of hotspots for each sample of the movie's 'orvi' track, in sample order. A tour
// has a sample for each node, a written node movie has one. Without that track the result is
// empty.
std::vector<std::map<std::int32_t, Bytes>> NodeHotspots(lumora::Movie movie) {
  vrx::model::MovieObject m(movie);
  m.BuildTrackList();
  vrx::model::TrackObject* world = m.FindTrackOfType(FourCharCode("orvi"), 1);
  EXPECT_NE(world, nullptr);
  std::vector<std::map<std::int32_t, Bytes>> out;
  if (!world) return out;
  // The lists are built step by step: tracks first, then samples. The count and the lookup below
  // rely on this one.
  world->BuildSampleList(false);
  for (std::uint32_t i = 1; i <= world->SampleCount(); ++i) {
    vrx::model::SampleRecord* s = world->GetSample(std::int32_t(i));
    // The sample's data is read as an atom container right after this, so it has to be loaded
    // first.
    s->Load();
    out.push_back(Hotspots(s->data));
  }
  return out;
}

// The types go to hotspots 1 to 4 in order, so number 2 is the link. The other three must match
// the source node's atoms byte for byte, headers included.
TEST_F(SplitterExport, OnlyLinkHotspotsChange) {
  Make({"tour", Path("tour.mov"), "--nodes", "2", "--node-types", "pano", "--hotspot-types",
        "url,link,undf,url"});
  Opened source(Path("tour.mov"));
  Splitter s;
  fs::create_directory(Path("out"));
  ASSERT_EQ(s.Export(SpecFor(Path("out/t.mov")), source.movie), lumora::kSplitCompleteErr);
  const auto before = NodeHotspots(source.movie);
  ASSERT_EQ(before.size(), 2u);
  for (int node = 0; node < 2; ++node) {
    // Node files are numbered from 1 while the list of source nodes starts at 0, hence the + 1.
    Opened written(Path("out/t_00" + std::to_string(node + 1) + ".mov"));
    const auto after = NodeHotspots(written.movie);
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after[0].size(), 4u);
    for (std::int32_t id : {1, 3, 4}) EXPECT_EQ(after[0].at(id), before[node].at(id)) << id;
    EXPECT_NE(after[0].at(2), before[node].at(2));
  }
}

// A loaded node information sample whose description holds `world`.
struct InfoSample {
  // The description is a 16-byte head followed by the world container. The first four bytes hold
  // the total length in the machine's own byte order; the rest of the head is zero.
  explicit InfoSample(lumora::AtomContainer world) {
    const lumora::BlockSize size = host::GetHandleBlockSize(world);
    lumora::Handle description = host::NewClearedHandleBlock(16 + size);
    const std::int32_t total = std::int32_t(16 + size);
    std::memcpy(*description, &total, 4);
    std::memcpy(*description + 16, *world, std::size_t(size));
    record = std::make_unique<vrx::model::SampleRecord>(nullptr, host::NewHandleBlock(0),
                                                        description, 0, 0, 60, 0, 1, 1);
  }
  // Unpacks the world again into a new container, which the caller disposes of. It also checks
  // that the length field was brought up to date, since replacing the world changes the size of
  // the description.
  lumora::AtomContainer World() const {
    const lumora::BlockSize size = host::GetHandleBlockSize(record->description);
    lumora::AtomContainer w = nullptr;
    EXPECT_EQ(host::NewAtomContainerFromBytes(*record->description + 16, size - 16, &w), 0);
    std::int32_t total = 0;
    std::memcpy(&total, *record->description, 4);
    EXPECT_EQ(total, size);
    return w;
  }
  std::unique_ptr<vrx::model::SampleRecord> record;
};

// An atom without data gives an empty vector, which then fails a comparison instead of reading
// through a null pointer.
Bytes Data(lumora::AtomContainer c, lumora::AtomRef atom) {
  std::int32_t size = 0;
  lumora::Ptr p = nullptr;
  EXPECT_EQ(host::GetAtomDataPointer(c, atom, &size, &p), 0);
  return p ? Bytes(p, p + size) : Bytes{};
}

// A header in the source keeps its fields, versions 3 and 1 included, and only the four bytes at
// offset 8 change, from 9 to the node's ID 42. Without one a new header is made, with major
// version 2 and zeros elsewhere apart from the ID.
TEST(WorldReduction, NamesOnlyTheNodeAndKeepsTheHeaderFields) {
  const Bytes header = {0, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8};
  for (bool withHeader : {true, false}) {
    // Adds the value to failure messages, so that it is clear which of the two rounds went wrong.
    SCOPED_TRACE(withHeader);
    lumora::AtomContainer source = nullptr;
    host::NewAtomContainer(&source);
    if (withHeader)
      host::InsertChildAtom(source, 0, FourCharCode("vrsc"), 1, 0, 24, header.data(), nullptr);
    host::InsertChildAtom(source, 0, FourCharCode("vrnp"), 1, 0, 0, nullptr, nullptr);
    // Two nodes, so that the count of 1 below shows node 3 was dropped and the requested one kept.
    for (lumora::AtomId id : {3, 42}) {
      const lumora::AtomRef p = host::FindChildAtomById(source, 0, FourCharCode("vrnp"), 1);
      host::InsertChildAtom(source, p, FourCharCode("vrni"), id, 0, 0, nullptr, nullptr);
    }
    InfoSample info(source);
    vrx::splitter::ReduceWorld(*info.record, 42, FourCharCode("obje"));
    lumora::AtomContainer w = info.World();
    ASSERT_NE(w, nullptr);
    Bytes expected = withHeader ? header : Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected[8] = 0, expected[9] = 0, expected[10] = 0, expected[11] = 42;
    EXPECT_EQ(Data(w, host::FindChildAtomById(w, 0, FourCharCode("vrsc"), 1)), expected);
    const lumora::AtomRef nodes = host::FindChildAtomById(w, 0, FourCharCode("vrnp"), 1);
    EXPECT_EQ(host::CountChildAtoms(w, nodes, FourCharCode("vrni")), 1);
    const lumora::AtomRef node = host::FindChildAtomById(w, nodes, FourCharCode("vrni"), 42);
    ASSERT_NE(node, 0);
    // The source nodes had no 'nloc' atom, so this one is written by the reduction: version 2 in
    // front, the node type passed in at byte 4, and zeros after it.
    EXPECT_EQ(
        Data(w, host::FindChildAtomById(w, node, FourCharCode("nloc"), 1)),
        (Bytes{0, 2, 0, 0, 'o', 'b', 'j', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    host::DisposeAtomContainer(w);
    host::DisposeAtomContainer(source);
  }
}

}  // namespace
