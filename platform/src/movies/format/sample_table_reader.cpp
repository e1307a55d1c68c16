/*
 * Turns the child tables of an 'stbl' atom into one SampleModel per sample, checking them against
 * each other on the way. ReadSampleTable first collects a view of each table in Tables, then
 * copies the descriptions, then takes the sample count from 'stsz'. That count rules the rest:
 * durations and composition offsets must add up to it, sync numbers must fall inside it, and the
 * chunk walk must place exactly that many samples. The order matters, because the later passes
 * index the sample array on the strength of the earlier totals.
 */
#include "movies/format/sample_table_reader.h"

#include <lumora/result_codes.h>

#include <vector>

#include "movies/format/big_endian.h"

namespace lumora::platform::movies::format {
namespace {

// The has flags tell an absent table from one that is present but empty. 'stco' and 'co64' share
// the stco slot, and co64 records how wide its entries are.
struct Tables {
  AtomView stsd, stts, ctts, stss, stsc, stsz, stco;
  bool hasStsd = false, hasStts = false, hasCtts = false, hasStss = false, hasStsc = false,
       hasStsz = false, hasStco = false;
  bool co64 = false;
};

// Reads the version/flags word and the entry count of a table atom and
// checks that `count` entries of `entrySize` bytes fit in the atom.
bool OpenTable(const AtomView& atom, std::size_t entrySize, SpanReader* r, std::uint32_t* count,
               std::uint8_t* version = nullptr) {
  std::uint32_t vf = r->U32();
  *count = r->U32();
  if (!r->ok()) return false;
  if (version) *version = std::uint8_t(vf >> 24);
  // Dividing the room left, rather than multiplying the count, keeps a huge count from overflowing
  // the check. With 20 bytes left and 8-byte entries, a count of 2 passes and 3 fails.
  return entrySize == 0 || *count <= r->remaining() / entrySize;
}

// Copies each description whole, with its own size field. The 16-byte minimum is relied on later,
// when the data reference index is read from bytes 14 and 15.
std::int32_t ReadDescriptions(const AtomView& stsd, MediaModel* media) {
  SpanReader r(stsd.data, stsd.size);
  std::uint32_t count;
  if (!OpenTable(stsd, 16, &r, &count)) return kMalformedMovieErr;
  media->sampleDescriptions.clear();
  media->sampleDescriptions.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // OpenTable only proved room for entries of 16 bytes. A longer entry uses up more, so the room
    // is checked again before each size is read.
    if (!r.Has(16)) return kMalformedMovieErr;
    std::uint32_t size = LoadU32(r.current());
    if (size < 16 || size > r.remaining()) return kMalformedMovieErr;
    media->sampleDescriptions.push_back(r.Take(size));
  }
  return kNoErr;
}

}  // namespace

std::int32_t ReadSampleTable(const AtomView& stbl, MediaModel* media, SampleTableLimits* limits) {
  Tables t;
  std::int32_t err = ForEachChild(stbl.data, stbl.size, [&](const AtomView& a) {
    auto take = [&](AtomView* slot, bool* has) {
      if (*has) return kMalformedMovieErr;  // two tables of one kind contradict each other
      *slot = a;
      *has = true;
      return kNoErr;
    };
    switch (a.type) {
      case FourCharCode("stsd"):
        return take(&t.stsd, &t.hasStsd);
      case FourCharCode("stts"):
        return take(&t.stts, &t.hasStts);
      case FourCharCode("ctts"):
        return take(&t.ctts, &t.hasCtts);
      case FourCharCode("stss"):
        return take(&t.stss, &t.hasStss);
      case FourCharCode("stsc"):
        return take(&t.stsc, &t.hasStsc);
      case FourCharCode("stsz"):
        return take(&t.stsz, &t.hasStsz);
      // Sharing the slot with 'stco' means a table holding both kinds is refused as a duplicate.
      case FourCharCode("co64"):
        t.co64 = true;
        return take(&t.stco, &t.hasStco);
      case FourCharCode("stco"):
        return take(&t.stco, &t.hasStco);
      default:
        return kNoErr;  // 'sdtp', 'stps', 'sgpd', ...: not part of the model
    }
  });
  if (err) return err;
  if (!t.hasStsd) return kMalformedMovieErr;
  if ((err = ReadDescriptions(t.stsd, media))) return err;

  // Cleared before the early returns below, so a media without samples comes back empty and not
  // with old entries.
  media->samples.clear();
  if (!t.hasStsz) {
    // No sizes: only an empty media may leave them out.
    if (t.hasStco && t.stco.size >= 8 && LoadU32(t.stco.data + 4) != 0) return kMalformedMovieErr;
    return kNoErr;
  }

  // Sizes.
  SpanReader sz(t.stsz.data, t.stsz.size);
  sz.U32();
  std::uint32_t constantSize = sz.U32();
  std::uint32_t count = sz.U32();
  if (!sz.ok()) return kMalformedMovieErr;
  // Only a constant size of 0 is followed by a size per sample. Otherwise the count has no bytes
  // behind it to check it against.
  if (constantSize == 0 && count > sz.remaining() / 4) return kMalformedMovieErr;
  if (count == 0) return kNoErr;
  // Tested before the resize, since a constant size lets a tiny atom claim billions of samples.
  if (count > limits->samplesLeft) return kMemFullErr;
  if (!t.hasStts || !t.hasStsc || !t.hasStco) return kMalformedMovieErr;

  // Durations must describe exactly the samples that stsz sizes.
  SpanReader tt(t.stts.data, t.stts.size);
  std::uint32_t sttsCount;
  if (!OpenTable(t.stts, 8, &tt, &sttsCount)) return kMalformedMovieErr;
  // Summed in 64 bits: two runs of 0x80000000 would wrap to 0 in 32 bits and could pass for a
  // small count.
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < sttsCount; ++i) {
    total += tt.U32();
    tt.U32();
  }
  // This equality is what lets the fill loop below write samples[n++] without a bounds check.
  if (total != count) return kMalformedMovieErr;

  std::vector<SampleModel>& samples = media->samples;
  samples.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    samples[i].size = constantSize ? constantSize : sz.U32();

  // Second pass over the same atom, from its start. The first pass already checked the header, so
  // the result is not tested again.
  tt = SpanReader(t.stts.data, t.stts.size);
  OpenTable(t.stts, 8, &tt, &sttsCount);
  std::size_t n = 0;
  for (std::uint32_t i = 0; i < sttsCount; ++i) {
    std::uint32_t run = tt.U32();
    std::int32_t delta = tt.I32();
    for (std::uint32_t k = 0; k < run; ++k) samples[n++].duration = delta;
  }

  if (t.hasCtts) {
    SpanReader ct(t.ctts.data, t.ctts.size);
    std::uint32_t cttsCount;
    if (!OpenTable(t.ctts, 8, &ct, &cttsCount)) return kMalformedMovieErr;
    std::uint64_t cttsTotal = 0;
    // A copy of the reader sums the runs ahead, leaving ct at the first entry for the fill loop.
    SpanReader probe = ct;
    for (std::uint32_t i = 0; i < cttsCount; ++i) {
      cttsTotal += probe.U32();
      probe.U32();
    }
    if (cttsTotal != count) return kMalformedMovieErr;
    n = 0;
    for (std::uint32_t i = 0; i < cttsCount; ++i) {
      std::uint32_t run = ct.U32();
      std::int32_t offset = ct.I32();
      for (std::uint32_t k = 0; k < run; ++k) samples[n++].compositionOffset = offset;
    }
  }

  if (t.hasStss) {
    SpanReader ss(t.stss.data, t.stss.size);
    std::uint32_t syncCount;
    if (!OpenTable(t.stss, 4, &ss, &syncCount)) return kMalformedMovieErr;
    // The table lists sync samples only, so all flags are cleared first. An empty 'stss' therefore
    // leaves no sync sample at all.
    for (auto& s : samples) s.sync = false;
    for (std::uint32_t i = 0; i < syncCount; ++i) {
      std::uint32_t number = ss.U32();
      if (number == 0 || number > count) return kMalformedMovieErr;
      samples[number - 1].sync = true;
    }
  }

  // Chunks.
  SpanReader co(t.stco.data, t.stco.size);
  std::uint32_t chunkCount;
  if (!OpenTable(t.stco, t.co64 ? 8 : 4, &co, &chunkCount)) return kMalformedMovieErr;
  SpanReader sc(t.stsc.data, t.stsc.size);
  std::uint32_t stscCount;
  // At least one entry is required because the first is read before the loop.
  if (!OpenTable(t.stsc, 12, &sc, &stscCount) || stscCount == 0) return kMalformedMovieErr;

  const std::uint32_t descriptionCount = std::uint32_t(media->sampleDescriptions.size());
  std::vector<std::uint32_t> descriptionDataRef(descriptionCount);
  for (std::uint32_t d = 0; d < descriptionCount; ++d) {
    std::uint32_t ref = LoadU16(media->sampleDescriptions[d].data() + 14);
    if (ref == 0 || ref > media->dataRefs.size()) return kMalformedMovieErr;
    descriptionDataRef[d] = ref;
  }

  // Each 'stsc' entry holds until the first chunk of the next one, and the last holds through the
  // final chunk. With 5 chunks and entries (1, 3 samples) and (4, 2 samples), chunks 1 to 3 take 9
  // samples and chunks 4 and 5 take 4, so 'stsz' must count 13.
  std::size_t next = 0;  // next sample to place
  std::uint32_t firstChunk = sc.U32();
  std::uint32_t perChunk = sc.U32();
  std::uint32_t description = sc.U32();
  // Starting at chunk 1 with no gaps between entries keeps the offsets in co, read one per chunk,
  // in step with the chunk number.
  if (firstChunk != 1) return kMalformedMovieErr;
  for (std::uint32_t e = 0; e < stscCount; ++e) {
    std::uint32_t nextFirst = chunkCount + 1;
    std::uint32_t nPer = 0, nDesc = 0;
    if (e + 1 < stscCount) {
      nextFirst = sc.U32();
      nPer = sc.U32();
      nDesc = sc.U32();
      if (nextFirst <= firstChunk || nextFirst > chunkCount) return kMalformedMovieErr;
    }
    // The first test also catches an empty chunk table, where firstChunk is 1 and chunkCount 0.
    if (firstChunk > chunkCount || description == 0 || description > descriptionCount)
      return kMalformedMovieErr;
    const std::uint32_t ref = descriptionDataRef[description - 1];
    const bool inThisFile = media->dataRefs[ref - 1].flags & 1;
    for (std::uint32_t chunk = firstChunk; chunk < nextFirst; ++chunk) {
      std::uint64_t offset = t.co64 ? co.U64() : co.U32();
      // next never passes count, so the subtraction cannot wrap.
      if (perChunk > count - next) return kMalformedMovieErr;  // more samples than stsz has
      for (std::uint32_t k = 0; k < perChunk; ++k) {
        SampleModel& s = samples[next++];
        // The offset is compared first so that fileSize - offset cannot wrap. Samples in other
        // files are not held to this file's size.
        if (inThisFile && (offset > limits->fileSize || s.size > limits->fileSize - offset))
          return kMalformedMovieErr;
        if (offset > std::uint64_t(INT64_MAX) - s.size) return kMalformedMovieErr;
        s.offset = static_cast<std::int64_t>(offset);
        s.descriptionIndex = description;
        s.dataRefIndex = ref;
        // Samples lie back to back in a chunk: a chunk at 1000 with sizes 10 and 20 puts them at
        // 1000 and 1010.
        offset += s.size;
      }
    }
    firstChunk = nextFirst;
    perChunk = nPer;
    description = nDesc;
  }
  // Requiring next to equal count ensures that no sample is left without an offset.
  if (!co.ok() || !sc.ok() || next != count) return kMalformedMovieErr;
  // The shared budget is charged only on success; a refused table leaves it as it was.
  limits->samplesLeft -= count;
  return kNoErr;
}

}  // namespace lumora::platform::movies::format
