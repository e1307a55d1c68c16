/*
 * Records the references between a source movie's tracks and rebuilds them between the replacement
 * tracks. The constructor takes the snapshot, Retarget fills in replacements as new tracks appear,
 * AddEntry adds references that the source lacked, and Apply writes them to the host. Retarget
 * must come before AddEntry for the same track, and both before Apply, because the later steps
 * look at the replacement fields.
 */
#include "model/track_reference_table.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <memory>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_object.h"
#include "model/track_object.h"

namespace vrx::model {

TrackReferenceTable::TrackReferenceTable(MovieObject* sourceMovie)
    : sourceMovie(sourceMovie), entries(kPointerElementSize, nullptr, false) {
  // A constructor that throws does not get its destructor run, so the entries made so far must be
  // deleted here.
  try {
    for (std::uint32_t t = 1; t <= sourceMovie->TrackCount(); ++t) {
      TrackObject* holder = sourceMovie->TrackAt(std::int32_t(t));
      // Type 0 both starts the enumeration and marks its end.
      for (lumora::OSType type = host::NextTrackReferenceType(holder->track, 0); type != 0;
           type = host::NextTrackReferenceType(holder->track, type)) {
        const std::int32_t count = host::CountTrackReferences(holder->track, type);
        for (std::int32_t i = 1; i <= count; ++i) {
          lumora::Track target = host::GetTrackReferenceAt(holder->track, type, i);
          if (!target) continue;
          // Maps the host track to the movie's own TrackObject by ID, since entries are matched by
          // object pointer later.
          TrackObject* found = sourceMovie->FindTrackByID(host::GetTrackIDOf(target));
          if (!found) continue;
          // Keeps i even when earlier references were skipped: if the second of three is dropped,
          // the others keep indexes 1 and 3.
          Append({holder, found, type, i, nullptr, nullptr});
        }
      }
    }
  } catch (...) {
    DeleteEntries();
    throw;
  }
}

TrackReferenceTable::~TrackReferenceTable() {
  DeleteEntries();
}

void TrackReferenceTable::DeleteEntries() {
  // The list itself goes with the table.
  for (std::uint32_t i = 1; i <= entries.count; ++i) delete EntryAt(std::int32_t(i));
}

TrackReferenceEntry* TrackReferenceTable::EntryAt(std::int32_t index) const {
  TrackReferenceEntry* entry = nullptr;
  if (!entries.GetElement(index, &entry)) return nullptr;
  return entry;
}

// Entries live on the heap and the list holds their pointers, so a pointer from EntryAt stays
// valid while the list grows.
void TrackReferenceTable::Append(const TrackReferenceEntry& entry) {
  auto owned = std::make_unique<TrackReferenceEntry>(entry);
  TrackReferenceEntry* pointer = owned.get();
  if (entries.InsertElements(1, kLastIndex, &pointer, 0) == 0) throw ResultCode{lumora::kParamErr};
  owned.release();
}

void TrackReferenceTable::Retarget(TrackObject* oldTrack, TrackObject* newTrack) {
  for (std::uint32_t i = 1; i <= entries.count; ++i) {
    TrackReferenceEntry* e = EntryAt(std::int32_t(i));
    // Two separate tests, because a track that refers to itself needs both sides replaced.
    if (e->source == oldTrack) e->newSource = newTrack;
    if (e->referenced == oldTrack) e->newReferenced = newTrack;
  }
}

// Source and referenced are already new tracks, so they fill both pairs of fields. The index is
// one above the highest in use for that new source and type: with 1 and 2 taken it returns 3, with
// none it returns 1.
std::int32_t TrackReferenceTable::AddEntry(TrackObject* source, TrackObject* referenced,
                                           lumora::OSType referenceType) {
  std::int32_t highest = 0;
  for (std::uint32_t i = 1; i <= entries.count; ++i) {
    const TrackReferenceEntry* e = EntryAt(std::int32_t(i));
    if (e->referenceType == referenceType && e->newSource == source)
      highest = std::max(highest, e->index);
  }
  const std::int32_t index = highest + 1;
  Append({source, referenced, referenceType, index, source, referenced});
  return index;
}

void TrackReferenceTable::Apply() {
  // The first pass makes the slots exist; the second puts every reference
  // at its own index, whatever order the first pass added them in.
  for (std::uint32_t i = 1; i <= entries.count; ++i) {
    TrackReferenceEntry* e = EntryAt(std::int32_t(i));
    // An entry with one side not replaced is left out, as the new movie has no track for it.
    if (e->newSource && e->newReferenced)
      e->newSource->AddReferenceTo(e->newReferenced, e->referenceType, nullptr);
  }
  for (std::uint32_t i = 1; i <= entries.count; ++i) {
    TrackReferenceEntry* e = EntryAt(std::int32_t(i));
    if (e->newSource && e->newReferenced)
      ThrowResult(host::SetTrackReferenceAt(e->newSource->track, e->newReferenced->track,
                                            e->referenceType, e->index));
  }
}

}  // namespace vrx::model
