// TrackReferenceTable: a snapshot of every track reference of a source
// movie, re-created between the tracks that replace the source's tracks in a
// new movie, each at the index it had in the source.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "model/element_list.h"

namespace vrx::model {

class MovieObject;
class TrackObject;

struct TrackReferenceEntry {
  TrackObject* source;      // holds the reference
  TrackObject* referenced;  // what it refers to
  lumora::OSType referenceType;
  std::int32_t index;          // among the source's references of that type, from 1
  TrackObject* newSource;      // replacement of source; null until set
  TrackObject* newReferenced;  // replacement of referenced; null until set
};

class TrackReferenceTable {
 public:
  // Reads the references of every listed track of the movie, whose track
  // list must be built. References to tracks not in the list are dropped.
  explicit TrackReferenceTable(MovieObject* sourceMovie);
  virtual ~TrackReferenceTable();
  TrackReferenceTable(const TrackReferenceTable&) = delete;
  TrackReferenceTable& operator=(const TrackReferenceTable&) = delete;

  // newTrack replaces oldTrack on either side of every reference.
  void Retarget(TrackObject* oldTrack, TrackObject* newTrack);
  // A reference between two tracks of the new movie, after the source's
  // other references of that type; returns its index.
  std::int32_t AddEntry(TrackObject* source, TrackObject* referenced, lumora::OSType referenceType);
  // Re-creates every reference whose two sides were replaced.
  void Apply();

  std::uint32_t EntryCount() const { return entries.count; }
  // 1-based; null outside 1..count.
  TrackReferenceEntry* EntryAt(std::int32_t index) const;

  MovieObject* sourceMovie;
  ElementList entries;

 private:
  void Append(const TrackReferenceEntry& entry);
  void DeleteEntries();
};

}  // namespace vrx::model
