/*
 * Parses a QuickTime movie held in memory into tracks with their samples, references and times,
 * and parses the nested atoms of VR samples. ReadMovie walks the boxes from moov down and calls
 * ReadTrack for each trak; ParseContainer works separately on bytes such as one sample, and KindOf
 * classifies a finished MovieFile. All numbers are big-endian and go through U16 and U32, which
 * give 0 beyond the end of the data. Missing boxes leave the matching fields at their defaults.
 */
#include "movie_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vrtours_test {

std::uint16_t U16(const Bytes& b, std::size_t at) {
  return at + 2 <= b.size() ? std::uint16_t(b[at] << 8 | b[at + 1]) : 0;
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The bits are copied, not converted: 0x3F800000 becomes 1.0.
float F32(const Bytes& b, std::size_t at) {
  const std::uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The highest byte comes first, so 0x6D6F6F76 becomes moov.
std::string Code(std::uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char(code >> shift);
  return s;
}

namespace {

// Offsets count from the start of the file and end is exclusive. A box at 100 with size 24 and a
// plain header has its payload from 108 to 124.
struct Box {
  std::string type;
  std::size_t start = 0, end = 0;  // payload
};

// The boxes in [from, to) of the file.
std::vector<Box> Boxes(const Bytes& f, std::size_t from, std::size_t to) {
  std::vector<Box> out;
  std::size_t at = from;
  while (at + 8 <= to) {
    std::uint64_t size = U32(f, at);
    std::size_t header = 8;
    // Size 1 means that a 64-bit size follows the type, making the header 16 bytes; size 0 means
    // that the box runs to the end of its parent.
    if (size == 1) {
      size = std::uint64_t(U32(f, at + 8)) << 32 | U32(f, at + 12);
      header = 16;
    } else if (size == 0) {
      size = to - at;
    }
    // A size smaller than the header would stall the loop, and a larger one than the parent would
    // read outside it. Parsing stops there and keeps the boxes found so far.
    if (size < header || at + size > to) break;
    out.push_back({Code(U32(f, at + 4)), at + header, std::size_t(at + size)});
    at += std::size_t(size);
  }
  return out;
}

const Box* Find(const std::vector<Box>& boxes, const std::string& type) {
  for (const Box& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

// A null box gives an empty list and Find on that gives null, so lookups can be chained without a
// check at each level.
std::vector<Box> Inside(const Bytes& f, const Box* b) {
  return b ? Boxes(f, b->start, b->end) : std::vector<Box>{};
}

Track ReadTrack(const Bytes& f, const Box& trak, std::uint32_t movieScale) {
  Track t;
  const auto parts = Inside(f, &trak);
  if (const Box* tkhd = Find(parts, "tkhd")) {
    t.enabled = (f[tkhd->start + 3] & 1) != 0;
    // Version 1 stores the creation and modification times in 64 bits each, which moves the id
    // from 4 + 4 + 4 = 12 to 4 + 8 + 8 = 20.
    t.id = U32(f, tkhd->start + (f[tkhd->start] == 1 ? 20 : 12));
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> edits;  // movie duration, media time
  // Find returns a pointer into the list it is given, so the list must outlive it.
  const auto edts = Inside(f, Find(parts, "edts"));
  if (const Box* elst = Find(edts, "elst")) {
    const std::uint32_t n = U32(f, elst->start + 4);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t e = elst->start + 8 + 12 * i;
      // The media time is signed: 0xFFFFFFFF must read as -1, which marks an empty edit.
      edits.push_back({U32(f, e), std::int32_t(U32(f, e + 4))});
    }
  }
  for (const Box& r : Inside(f, Find(parts, "tref")))
    for (std::size_t at = r.start; at + 4 <= r.end; at += 4)
      t.references[r.type].push_back(U32(f, at));
  const auto mdia = Inside(f, Find(parts, "mdia"));
  if (const Box* mdhd = Find(mdia, "mdhd")) t.mediaScale = U32(f, mdhd->start + 12);
  if (const Box* hdlr = Find(mdia, "hdlr")) t.handler = Code(U32(f, hdlr->start + 8));
  // The inner list is a temporary that lives until the end of this statement, long enough for the
  // outer Inside to read the box found in it.
  const auto stbl = Inside(f, Find(Inside(f, Find(mdia, "minf")), "stbl"));
  // Takes the first description only, whole, with its own size and type in front.
  if (const Box* stsd = Find(stbl, "stsd"); stsd && U32(f, stsd->start + 4) > 0) {
    const std::size_t e = stsd->start + 8;
    const std::uint32_t size = U32(f, e);
    if (e + size <= stsd->end)
      t.description.assign(f.begin() + long(e), f.begin() + long(e + size));
  }
  std::vector<std::uint32_t> sizes, offsets, durations;
  if (const Box* stsz = Find(stbl, "stsz")) {
    // A nonzero fixed size applies to all samples, and then no table follows.
    const std::uint32_t fixed = U32(f, stsz->start + 4), n = U32(f, stsz->start + 8);
    for (std::uint32_t i = 0; i < n; ++i)
      sizes.push_back(fixed ? fixed : U32(f, stsz->start + 12 + 4 * i));
  }
  // Chunk offsets from stco and co64 land in one 64-bit list, so the code below need not know
  // which was present.
  std::vector<std::uint64_t> chunks;
  if (const Box* stco = Find(stbl, "stco"))
    for (std::uint32_t i = 0, n = U32(f, stco->start + 4); i < n; ++i)
      chunks.push_back(U32(f, stco->start + 8 + 4 * i));
  if (const Box* co64 = Find(stbl, "co64"))
    for (std::uint32_t i = 0, n = U32(f, co64->start + 4); i < n; ++i)
      chunks.push_back(std::uint64_t(U32(f, co64->start + 8 + 8 * i)) << 32 |
                       U32(f, co64->start + 12 + 8 * i));
  // Runs of count and duration are expanded to one entry per sample: (3, 100) becomes 100, 100,
  // 100.
  if (const Box* stts = Find(stbl, "stts"))
    for (std::uint32_t i = 0, n = U32(f, stts->start + 4); i < n; ++i)
      durations.insert(durations.end(), U32(f, stts->start + 8 + 8 * i),
                       U32(f, stts->start + 12 + 8 * i));
  // Samples of each chunk from the sample-to-chunk runs.
  if (const Box* stsc = Find(stbl, "stsc")) {
    const std::uint32_t runs = U32(f, stsc->start + 4);
    std::size_t sample = 0;
    for (std::uint32_t r = 0; r < runs; ++r) {
      const std::size_t e = stsc->start + 8 + 12 * r;
      const std::uint32_t first = U32(f, e), perChunk = U32(f, e + 4);
      // Chunk numbers start at 1, and a run lasts until the first chunk of the next run, or
      // through the last chunk. With five chunks, runs (1, 3) and (4, 2) give three samples to
      // chunks 1 to 3 and two to chunks 4 and 5.
      const std::uint32_t last = r + 1 < runs ? U32(f, e + 12) : std::uint32_t(chunks.size() + 1);
      for (std::uint32_t c = first; c < last && c <= chunks.size(); ++c) {
        std::uint64_t at = chunks[c - 1];
        for (std::uint32_t k = 0; k < perChunk && sample < sizes.size(); ++k, ++sample) {
          if (at + sizes[sample] <= f.size())
            t.samples.emplace_back(f.begin() + long(at), f.begin() + long(at + sizes[sample]));
          at += sizes[sample];
        }
      }
    }
  }
  // Track times: media times mapped through the edits.
  std::int64_t mediaTime = 0;
  for (std::size_t i = 0; i < t.samples.size(); ++i) {
    // Stays -1 when no edit shows this sample.
    std::int64_t trackTime = -1, editStart = 0;
    for (const auto& [duration, start] : edits) {
      // Edit durations are in movie units and media times in media units. With scales 600 and
      // 1000, an edit of 600 covers 1000 media units, and a sample 500 into it starts at 300 in
      // track time.
      const std::int64_t length =
          t.mediaScale && movieScale ? duration * t.mediaScale / movieScale : duration;
      if (start >= 0 && mediaTime >= start && mediaTime < start + length) {
        trackTime =
            editStart + (mediaTime - start) * movieScale / std::max<std::uint32_t>(1, t.mediaScale);
        break;
      }
      // Empty edits match no sample but still take up track time, so they delay what follows.
      editStart += duration;
    }
    // Without edits the media time is used as it is, in media units.
    if (edits.empty()) trackTime = mediaTime;
    t.trackTimes.push_back(trackTime);
    mediaTime += i < durations.size() ? durations[i] : 0;
  }
  return t;
}

}  // namespace

// The pointer leads into tracks and holds only while that list is alive and unchanged.
const Track* MovieFile::ById(std::uint32_t id) const {
  for (const Track& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

std::vector<const Track*> MovieFile::OfType(const std::string& handler) const {
  std::vector<const Track*> out;
  for (const Track& t : tracks)
    if (t.handler == handler) out.push_back(&t);
  return out;
}

MovieFile ReadMovie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  MovieFile m;
  const auto top = Boxes(f, 0, f.size());
  const Box* moov = Find(top, "moov");
  // An unreadable file gives no bytes and so no moov; ok then keeps its default.
  if (!moov) return m;
  const auto parts = Inside(f, moov);
  if (const Box* mvhd = Find(parts, "mvhd")) m.timeScale = U32(f, mvhd->start + 12);
  for (const Box& b : parts)
    if (b.type == "trak") m.tracks.push_back(ReadTrack(f, b, m.timeScale));
  // When a user data type occurs more than once, the first one is kept.
  for (const Box& u : Inside(f, Find(parts, "udta")))
    if (!m.userData.count(u.type))
      m.userData[u.type] = Bytes(f.begin() + long(u.start), f.begin() + long(u.end));
  m.ok = true;
  return m;
}

const Atom* Atom::Child(const std::string& t, std::uint32_t i) const {
  for (const Atom& c : children)
    if (c.type == t && c.id == i) return &c;
  return nullptr;
}

std::vector<const Atom*> Atom::ChildrenOf(const std::string& t) const {
  std::vector<const Atom*> out;
  for (const Atom& c : children)
    if (c.type == t) out.push_back(&c);
  return out;
}

namespace {

// Reads one atom and, recursively, its children. The 20-byte header holds the size at 0, type at
// 4, id at 8 and child count at 14. On success next is the offset just after the atom; on failure
// the atom may be partly filled.
bool ParseAtom(const Bytes& b, std::size_t at, std::size_t end, Atom* atom, std::size_t* next) {
  if (at + 20 > end) return false;
  const std::uint32_t size = U32(b, at);
  if (size < 20 || at + size > end) return false;
  atom->type = Code(U32(b, at + 4));
  atom->id = U32(b, at + 8);
  const std::uint16_t count = U16(b, at + 14);
  if (count == 0) {
    atom->data.assign(b.begin() + long(at + 20), b.begin() + long(at + size));
  } else {
    std::size_t child = at + 20;
    for (std::uint16_t i = 0; i < count; ++i) {
      Atom c;
      if (!ParseAtom(b, child, at + size, &c, &child)) return false;
      atom->children.push_back(std::move(c));
    }
    // Children must fill the parent exactly: two bare children of 20 bytes need a parent size of
    // 60.
    if (child != at + size) return false;
  }
  *next = at + size;
  return true;
}

}  // namespace

Container ParseContainer(const Bytes& bytes, std::size_t at) {
  Container c;
  std::size_t end = 0;
  // The root atom starts after a 12-byte header, which is skipped unread.
  if (at + 12 > bytes.size()) return c;
  // Bytes left over after the root make the container invalid.
  c.ok = ParseAtom(bytes, at + 12, bytes.size(), &c.root, &end) && c.root.type == "sean" &&
         end == bytes.size();
  return c;
}

namespace {

std::size_t SampleCount(const Track* t) {
  return t ? t->samples.size() : 0;
}

const Track* FirstOf(const MovieFile& m, const std::string& handler, bool enabledOnly) {
  for (const Track& t : m.tracks)
    if (t.handler == handler && (!enabledOnly || t.enabled)) return &t;
  return nullptr;
}

}  // namespace

// Decides in a fixed order: an enabled orvi track first, then an enabled STpn track, then the ctyp
// user data. An empty string means that none of them settled it.
std::string KindOf(const MovieFile& m) {
  if (const Track* world = FirstOf(m, "orvi", true)) {
    // One world sample is not enough for a single-node kind: the node track must also hold exactly
    // one sample. A movie with both node types is judged by its pano track.
    if (SampleCount(world) != 1) return "vrm2";
    if (const Track* p = FirstOf(m, "pano", false)) return SampleCount(p) == 1 ? "vrp2" : "vrm2";
    if (const Track* o = FirstOf(m, "obje", false)) return SampleCount(o) == 1 ? "vro2" : "vrm2";
    return "";
  }
  if (const Track* p = FirstOf(m, "STpn", true)) return SampleCount(p) == 1 ? "vrp1" : "vrm1";
  const auto ctyp = m.userData.find("ctyp");
  // The code is the first four bytes of the payload, so anything shorter is not looked at.
  if (ctyp == m.userData.end() || ctyp->second.size() < 4) return "";
  const std::string c = Code(U32(ctyp->second, 0));
  if (c == "STpn" || c == "stpn") return "vrp1";
  if (c == "stna") return "vro1";
  return "";
}

}  // namespace vrtours_test
