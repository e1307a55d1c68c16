#include "movies/format/sample_table_writer.h"

#include <lumora/result_codes.h>

#include <map>
#include <utility>
#include <vector>

namespace lumora::platform::movies::format {
namespace {

struct Chunk {
  std::uint64_t offset;
  std::uint32_t samples;
  std::uint32_t description;  // as written
};

// The descriptions as written: the model's own, each carrying the data
// reference of the first sample that uses it, then a copy for every other
// data reference a description is used with.
class DescriptionTable {
 public:
  std::int32_t Build(const MediaModel& media) {
    const std::size_t count = media.sampleDescriptions.size();
    const std::size_t refs = media.dataRefs.empty() ? 1 : media.dataRefs.size();
    home_.assign(count, 0);
    for (const auto& s : media.samples) {
      if (s.descriptionIndex == 0 || s.descriptionIndex > count) return kParamErr;
      if (s.dataRefIndex == 0 || s.dataRefIndex > refs) return kParamErr;
      if (s.offset < 0 || s.offset > INT64_MAX - std::int64_t(s.size)) return kParamErr;
      std::uint32_t& home = home_[s.descriptionIndex - 1];
      if (home == 0) home = s.dataRefIndex;
    }
    for (std::size_t d = 0; d < count; ++d) {
      const Bytes& bytes = media.sampleDescriptions[d];
      if (bytes.size() < 16 || bytes.size() > 0xFFFFFFFFu) return kParamErr;
      if (home_[d] == 0) {
        std::uint32_t stored = LoadU16(bytes.data() + 14);
        home_[d] = stored >= 1 && stored <= refs ? stored : 1;
      }
      written_.push_back(Patched(bytes, home_[d]));
    }
    for (const auto& s : media.samples) {
      if (s.dataRefIndex == home_[s.descriptionIndex - 1]) continue;
      auto key = std::make_pair(s.descriptionIndex, s.dataRefIndex);
      if (copies_.count(key)) continue;
      written_.push_back(Patched(media.sampleDescriptions[s.descriptionIndex - 1], s.dataRefIndex));
      copies_[key] = static_cast<std::uint32_t>(written_.size());
    }
    return kNoErr;
  }

  std::uint32_t IndexFor(const SampleModel& s) const {
    if (s.dataRefIndex == home_[s.descriptionIndex - 1]) return s.descriptionIndex;
    return copies_.at({s.descriptionIndex, s.dataRefIndex});
  }

  const std::vector<Bytes>& written() const { return written_; }

 private:
  static Bytes Patched(const Bytes& bytes, std::uint32_t dataRef) {
    Bytes out = bytes;
    StoreU32(out.data(), static_cast<std::uint32_t>(out.size()));
    StoreU16(out.data() + 14, static_cast<std::uint16_t>(dataRef));
    return out;
  }

  std::vector<std::uint32_t> home_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> copies_;
  std::vector<Bytes> written_;
};

// Runs of equal values, as (count, value) pairs.
template <typename T, typename Get>
std::vector<std::pair<std::uint32_t, T>> Runs(const std::vector<SampleModel>& samples, Get get) {
  std::vector<std::pair<std::uint32_t, T>> runs;
  for (const auto& s : samples) {
    T v = get(s);
    if (!runs.empty() && runs.back().second == v && runs.back().first < 0xFFFFFFFFu)
      ++runs.back().first;
    else
      runs.emplace_back(1, v);
  }
  return runs;
}

// Consecutive chunks of the same size and description share one 'stsc' entry.
bool SameLayout(const Chunk& a, const Chunk& b) {
  return a.samples == b.samples && a.description == b.description;
}

// The bytes 'stsc' and 'stco' (or 'co64') entries take for these chunks.
std::size_t TableBytes(const std::vector<Chunk>& chunks, std::size_t offsetBytes) {
  std::size_t entries = 0;
  for (std::size_t c = 0; c < chunks.size(); ++c)
    entries += c == 0 || !SameLayout(chunks[c], chunks[c - 1]);
  return entries * 12 + chunks.size() * offsetBytes;
}

// The samples' chunks: samples that follow each other in one file with one
// description, as few chunks as that allows; or one chunk per sample, when
// that takes fewer bytes. Samples laid out out of their order in the file
// (a fast-start layout puts them in the order a viewer needs them) make
// chunks of one and two samples in turn, each turn an 'stsc' entry of 12
// bytes, where chunks of one sample all share one.
std::vector<Chunk> ChunksOf(const std::vector<SampleModel>& samples,
                            const DescriptionTable& descriptions) {
  std::vector<Chunk> joined, single;
  single.reserve(samples.size());
  bool wide = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const SampleModel& s = samples[i];
    const std::uint32_t d = descriptions.IndexFor(s);
    const auto offset = static_cast<std::uint64_t>(s.offset);
    wide |= offset > 0xFFFFFFFFu;
    single.push_back(Chunk{offset, 1, d});
    const bool extend = !joined.empty() && joined.back().description == d &&
                        samples[i - 1].offset + std::int64_t(samples[i - 1].size) == s.offset &&
                        joined.back().samples < 0xFFFFFFFFu;
    if (extend)
      ++joined.back().samples;
    else
      joined.push_back(single.back());
  }
  const std::size_t offsetBytes = wide ? 8 : 4;
  return TableBytes(single, offsetBytes) < TableBytes(joined, offsetBytes) ? single : joined;
}

}  // namespace

std::int32_t WriteSampleTable(const MediaModel& media, AtomWriter* w) {
  DescriptionTable descriptions;
  if (std::int32_t err = descriptions.Build(media)) return err;
  const auto& samples = media.samples;
  if (samples.size() > 0xFFFFFFFFu) return kFileTooLargeErr;
  bool ok = true;

  std::size_t stbl = w->Begin(FourCharCode("stbl"));

  std::size_t stsd = w->BeginFull(FourCharCode("stsd"), 0, 0);
  w->U32(static_cast<std::uint32_t>(descriptions.written().size()));
  for (const Bytes& d : descriptions.written()) w->Append(d);
  ok &= w->End(stsd);

  auto durations = Runs<std::int32_t>(samples, [](const SampleModel& s) { return s.duration; });
  std::size_t stts = w->BeginFull(FourCharCode("stts"), 0, 0);
  w->U32(static_cast<std::uint32_t>(durations.size()));
  for (auto [count, delta] : durations) {
    w->U32(count);
    w->U32(static_cast<std::uint32_t>(delta));
  }
  ok &= w->End(stts);

  bool anyOffset = false, anyNegative = false, anyNotSync = false;
  for (const auto& s : samples) {
    anyOffset |= s.compositionOffset != 0;
    anyNegative |= s.compositionOffset < 0;
    anyNotSync |= !s.sync;
  }
  if (anyOffset) {
    auto offsets =
        Runs<std::int32_t>(samples, [](const SampleModel& s) { return s.compositionOffset; });
    std::size_t ctts = w->BeginFull(FourCharCode("ctts"), anyNegative ? 1 : 0, 0);
    w->U32(static_cast<std::uint32_t>(offsets.size()));
    for (auto [count, offset] : offsets) {
      w->U32(count);
      w->U32(static_cast<std::uint32_t>(offset));
    }
    ok &= w->End(ctts);
  }
  if (anyNotSync) {
    std::uint32_t syncCount = 0;
    for (const auto& s : samples) syncCount += s.sync;
    std::size_t stss = w->BeginFull(FourCharCode("stss"), 0, 0);
    w->U32(syncCount);
    for (std::size_t i = 0; i < samples.size(); ++i)
      if (samples[i].sync) w->U32(static_cast<std::uint32_t>(i + 1));
    ok &= w->End(stss);
  }

  const std::vector<Chunk> chunks = ChunksOf(samples, descriptions);
  std::size_t stsc = w->BeginFull(FourCharCode("stsc"), 0, 0);
  std::size_t countAt = w->size();
  w->U32(0);
  std::uint32_t entries = 0;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (c > 0 && SameLayout(chunks[c], chunks[c - 1])) continue;
    w->U32(static_cast<std::uint32_t>(c + 1));
    w->U32(chunks[c].samples);
    w->U32(chunks[c].description);
    ++entries;
  }
  ok &= w->End(stsc);
  StoreU32(w->data() + countAt, entries);

  // A constant size of 0 would mean "sizes in a table": zero-sized samples are tabled.
  bool constant = !samples.empty() && samples.front().size != 0;
  for (const auto& s : samples) constant &= s.size == samples.front().size;
  std::size_t stsz = w->BeginFull(FourCharCode("stsz"), 0, 0);
  w->U32(constant ? samples.front().size : 0);
  w->U32(static_cast<std::uint32_t>(samples.size()));
  if (!constant)
    for (const auto& s : samples) w->U32(s.size);
  ok &= w->End(stsz);

  bool wide = false;
  for (const auto& c : chunks) wide |= c.offset > 0xFFFFFFFFu;
  std::size_t stco = w->BeginFull(FourCharCode(wide ? "co64" : "stco"), 0, 0);
  w->U32(static_cast<std::uint32_t>(chunks.size()));
  for (const auto& c : chunks) {
    if (wide)
      w->U64(c.offset);
    else
      w->U32(static_cast<std::uint32_t>(c.offset));
  }
  ok &= w->End(stco);

  ok &= w->End(stbl);
  return ok ? kNoErr : kFileTooLargeErr;
}

}  // namespace lumora::platform::movies::format
