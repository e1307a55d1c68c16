// TrackReferenceTable: the snapshot of a movie's references, what it drops,
// retargeting to the tracks of a new movie, added entries and re-creating
// the references at their indexes.
#include "model/track_reference_table.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <functional>
#include <memory>
#include <vector>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_object.h"
#include "model/track_object.h"

namespace host = vrx::host;
using lumora::FourCharCode;
using lumora::OSType;
using vrx::ResultCode;
using vrx::model::MovieObject;
using vrx::model::TrackObject;
using vrx::model::TrackReferenceEntry;
using vrx::model::TrackReferenceTable;

namespace {

const OSType kImgt = FourCharCode("imgt");
const OSType kHott = FourCharCode("hott");

std::int32_t Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const ResultCode& e) {
    return e.code;
  }
  return 0;
}

lumora::Track AddTrack(lumora::Movie movie, OSType type) {
  lumora::Track track = host::NewTrackInMovie(movie, 0, 0, 0);
  EXPECT_NE(host::NewMediaForTrack(track, type, 600, nullptr, 0), nullptr);
  return track;
}

// A source movie of four tracks, node N, images A and B, hotspots H, in
// memory; a new movie with one replacement for each.
class References : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.NewMovie();
    for (OSType type :
         {FourCharCode("pano"), FourCharCode("vide"), FourCharCode("vide"), FourCharCode("hots")})
      AddTrack(source_.movie, type);
    target_.NewMovie();
  }
  lumora::Track Src(int i) { return host::GetIndexedMovieTrack(source_.movie, i); }
  TrackObject* Old(int i) { return source_.TrackAt(i); }
  // The replacement of source track i in the new movie.
  TrackObject* New(int i) {
    while (int(replacements_.size()) < i)
      replacements_.emplace_back(
          new TrackObject(target_.movie, Src(int(replacements_.size()) + 1), nullptr, 0));
    return replacements_[std::size_t(i - 1)].get();
  }
  // N refers to B then A with 'imgt', and to H with 'hott'.
  void AddSourceReferences() {
    ASSERT_EQ(host::AddTrackReferenceTo(Src(1), Src(3), kImgt, nullptr), 0);
    ASSERT_EQ(host::AddTrackReferenceTo(Src(1), Src(2), kImgt, nullptr), 0);
    ASSERT_EQ(host::AddTrackReferenceTo(Src(1), Src(4), kHott, nullptr), 0);
  }
  // The new track that track's reference of this type and index names, as a
  // source index (0 for none).
  int NewReferenced(TrackObject* from, OSType type, std::int32_t index) {
    lumora::Track t = host::GetTrackReferenceAt(from->track, type, index);
    for (int i = 1; i <= int(replacements_.size()); ++i)
      if (t && replacements_[std::size_t(i - 1)]->track == t) return i;
    return 0;
  }

  MovieObject source_{lumora::FileSpec{}};
  MovieObject target_{lumora::FileSpec{}};
  std::vector<std::unique_ptr<TrackObject>> replacements_;
};

TEST_F(References, AMovieWithoutReferencesGivesAnEmptyTable) {
  source_.BuildTrackList();
  TrackReferenceTable table(&source_);
  EXPECT_EQ(table.EntryCount(), 0u);
  for (int i = 1; i <= 4; ++i) table.Retarget(Old(i), New(i));
  table.Apply();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(host::NextTrackReferenceType(New(i)->track, 0), 0u);
}

TEST_F(References, TheSnapshotHoldsEveryReferenceInOrder) {
  AddSourceReferences();
  source_.BuildTrackList();
  TrackReferenceTable table(&source_);
  struct Expected {
    int source, referenced;
    OSType type;
    std::int32_t index;
  };
  const std::vector<Expected> expected = {{1, 3, kImgt, 1}, {1, 2, kImgt, 2}, {1, 4, kHott, 1}};
  ASSERT_EQ(table.EntryCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TrackReferenceEntry* e = table.EntryAt(std::int32_t(i + 1));
    const Expected& x = expected[i];
    EXPECT_EQ(e->source, Old(x.source)) << i;
    EXPECT_EQ(e->referenced, Old(x.referenced)) << i;
    EXPECT_EQ(e->referenceType, x.type) << i;
    EXPECT_EQ(e->index, x.index) << i;
    EXPECT_EQ(e->newSource, nullptr);
    EXPECT_EQ(e->newReferenced, nullptr);
  }
}

TEST_F(References, ReferencesToTracksOutsideTheListAreDropped) {
  AddSourceReferences();
  source_.BuildTrackList();
  // A track added after the list was built, and a track that is gone.
  lumora::Track unlisted = AddTrack(source_.movie, FourCharCode("vide"));
  ASSERT_EQ(host::AddTrackReferenceTo(Src(4), unlisted, kImgt, nullptr), 0);
  lumora::Track doomed = AddTrack(source_.movie, FourCharCode("vide"));
  ASSERT_EQ(host::AddTrackReferenceTo(Src(4), doomed, kHott, nullptr), 0);
  host::DisposeTrackObject(doomed);
  TrackReferenceTable table(&source_);
  EXPECT_EQ(table.EntryCount(), 3u) << "only N's references to listed tracks";
  for (std::uint32_t i = 1; i <= table.EntryCount(); ++i)
    EXPECT_EQ(table.EntryAt(std::int32_t(i))->source, Old(1));
}

TEST_F(References, ApplyRecreatesTheReferencesAtTheirIndexes) {
  AddSourceReferences();
  source_.BuildTrackList();
  TrackReferenceTable table(&source_);
  // The first pass then adds A before B; the second still puts B at 1.
  table.entries.SwapElements(1, 2);
  for (int i = 1; i <= 4; ++i) table.Retarget(Old(i), New(i));
  table.Apply();
  EXPECT_EQ(host::CountTrackReferences(New(1)->track, kImgt), 2);
  EXPECT_EQ(NewReferenced(New(1), kImgt, 1), 3);
  EXPECT_EQ(NewReferenced(New(1), kImgt, 2), 2);
  EXPECT_EQ(NewReferenced(New(1), kHott, 1), 4);
  EXPECT_EQ(host::NextTrackReferenceType(New(2)->track, 0), 0u);
}

TEST_F(References, EntriesWithASideNotRetargetedAreLeftOut) {
  AddSourceReferences();
  source_.BuildTrackList();
  TrackReferenceTable table(&source_);
  table.Retarget(Old(1), New(1));
  table.Retarget(Old(3), New(3));  // A and H have no replacement
  table.Apply();
  EXPECT_EQ(host::CountTrackReferences(New(1)->track, kImgt), 1);
  EXPECT_EQ(NewReferenced(New(1), kImgt, 1), 3);
  EXPECT_EQ(host::CountTrackReferences(New(1)->track, kHott), 0);
}

TEST_F(References, AddedEntriesContinueAfterTheHighestIndex) {
  AddSourceReferences();
  source_.BuildTrackList();
  TrackReferenceTable table(&source_);
  for (int i = 1; i <= 4; ++i) table.Retarget(Old(i), New(i));
  TrackObject* preview = New(4);  // any new track will do as a target
  struct Case {
    TrackObject* source;
    OSType type;
    std::int32_t index;
  };
  const Case cases[] = {
      {New(1), kImgt, 3},  // after the retargeted 1 and 2
      {New(1), kImgt, 4},
      {New(1), kHott, 2},
      {New(2), kImgt, 1},
      {New(2), kImgt, 2},
      {New(3), FourCharCode("chap"), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(table.AddEntry(c.source, preview, c.type), c.index);
  const TrackReferenceEntry* last = table.EntryAt(std::int32_t(table.EntryCount()));
  EXPECT_EQ(last->source, New(3));
  EXPECT_EQ(last->newSource, New(3));
  EXPECT_EQ(last->newReferenced, preview);
  table.Apply();
  EXPECT_EQ(host::CountTrackReferences(New(1)->track, kImgt), 4);
  EXPECT_EQ(NewReferenced(New(1), kImgt, 4), 4);
  EXPECT_EQ(NewReferenced(New(2), kImgt, 2), 4);
}

TEST_F(References, ASecondPassFailureIsThrown) {
  source_.BuildTrackList();
  TrackReferenceTable table(&source_);
  // A reference to a track of another movie cannot be made.
  table.AddEntry(New(1), Old(2), kImgt);
  EXPECT_NE(Thrown([&] { table.Apply(); }), 0);
}

}  // namespace
