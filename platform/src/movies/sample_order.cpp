/*
 * Keeps, for up to a few readers, the last run asked for, and for up to a few track shapes a table
 * of which sample followed which. Note first checks a request against what After would have
 * predicted from the earlier state, then learns from it and moves the state on. Foresee walks the
 * same prediction forward without changing anything. Both lists are short vectors searched
 * linearly, and a clock advanced by each accepted Note decides which entry is dropped when one is
 * full.
 */
#include "movies/sample_order.h"

#include <algorithm>

namespace lumora::platform::movies {

SampleOrder::ReaderState* SampleOrder::Find(const Reader& reader) {
  for (ReaderState& r : readers_)
    if (r.reader == reader) return &r;
  return nullptr;
}

const SampleOrder::ReaderState* SampleOrder::Find(const Reader& reader) const {
  for (const ReaderState& r : readers_)
    if (r.reader == reader) return &r;
  return nullptr;
}

SampleOrder::Table* SampleOrder::TableFor(const Shape& shape, bool make) {
  for (Table& t : tables_)
    if (t.shape == shape) return &t;
  // Tracks with no samples or too many get no table, and callers then fall back to going straight
  // on.
  if (!make || shape.sampleCount == 0 || shape.sampleCount > kMaxLearntSamples) return nullptr;
  if (tables_.size() >= kMaxTables)
    tables_.erase(std::min_element(tables_.begin(), tables_.end(),
                                   [](const Table& a, const Table& b) { return a.used < b.used; }));
  Table& t = tables_.emplace_back();
  t.shape = shape;
  t.next.assign(shape.sampleCount, -1);
  return &t;
}

const SampleOrder::Table* SampleOrder::TableFor(const Shape& shape) const {
  for (const Table& t : tables_)
    if (t.shape == shape) return &t;
  return nullptr;
}

std::size_t SampleOrder::After(const Table* table, std::size_t last, std::size_t lastEnd,
                               bool straight) {
  // Indexing is in range because the table has one entry per sample and last is below the shape's
  // sample count, which Note and Foresee both check.
  if (straight || !table || table->next[last] < 0) return lastEnd;
  return std::size_t(table->next[last]);
}

void SampleOrder::Note(const Reader& reader, const Shape& shape, std::size_t first,
                       std::size_t end) {
  if (first >= end || end > shape.sampleCount) return;
  ++clock_;
  ReaderState* r = Find(reader);
  // Starting afresh also keeps the old last from indexing a table sized for another sample count.
  if (r && !(r->shape == shape)) {
    // The track changed under its reader: its history says nothing now.
    readers_.erase(readers_.begin() + (r - readers_.data()));
    r = nullptr;
  }
  // The pointer stays good below, since only readers_ changes from here on.
  Table* table = TableFor(shape, true);
  if (table) table->used = clock_;
  if (!r) {
    if (readers_.size() >= kMaxReaders)
      readers_.erase(std::min_element(
          readers_.begin(), readers_.end(),
          [](const ReaderState& a, const ReaderState& b) { return a.used < b.used; }));
    ReaderState& fresh = readers_.emplace_back();
    fresh.reader = reader;
    fresh.shape = shape;
    fresh.last = first;
    fresh.lastEnd = end;
    fresh.used = clock_;
    return;
  }
  const bool straightStep = first == r->lastEnd;
  // This must come before the table and the reader's state are updated, or the request would be
  // compared with itself.
  const bool wasForeseen =
      first == After(table, r->last, r->lastEnd, r->straight >= kStraightAfter);
  if (wasForeseen) {
    ++foreseen_;
    r->misses = 0;
  } else {
    ++missed_;
    ++r->misses;
  }
  // With runs [0,4), [4,8), [8,12), the second stores next[0] = 4 and raises straight to 1; the
  // third stores nothing and raises it to 2, so 12 is then foreseen whatever the table says.
  if (table && (!straightStep || r->straight == 0))
    table->next[r->last] = static_cast<std::int32_t>(first);
  r->straight = straightStep ? r->straight + 1 : 0;
  r->last = first;
  r->lastEnd = end;
  r->used = clock_;
}

std::vector<std::size_t> SampleOrder::Foresee(
    const Reader& reader, std::size_t max,
    const std::function<std::size_t(std::size_t)>& endOf) const {
  std::vector<std::size_t> runs;
  const ReaderState* r = Find(reader);
  // Note goes on comparing requests during the silence, and one hit sets misses back to 0.
  if (!r || r->misses >= kMissesBeforeSilence) return runs;
  const Table* table = TableFor(r->shape);
  const bool straight = r->straight >= kStraightAfter;
  std::size_t last = r->last, lastEnd = r->lastEnd;
  while (runs.size() < max) {
    const std::size_t next = After(table, last, lastEnd, straight);
    if (next >= r->shape.sampleCount) break;
    // An order that comes back to a run already foreseen has nothing new.
    if (next == r->last || std::find(runs.begin(), runs.end(), next) != runs.end()) break;
    runs.push_back(next);
    last = next;
    lastEnd = endOf(next);
    // An empty run, where endOf returns its own argument, is kept as the last one foreseen.
    if (lastEnd <= last || lastEnd > r->shape.sampleCount) break;
  }
  return runs;
}

void SampleOrder::Forget(std::uint64_t movie) {
  // The tables stay, so later movies with tracks of the same shape still profit from them.
  std::erase_if(readers_, [&](const ReaderState& r) { return r.reader.movie == movie; });
}

}  // namespace lumora::platform::movies
