/*
 * Parses a movie file held in memory into its top-level atoms and, per track, a flat list of
 * sample offsets and sizes. ReadMovie loads the bytes, splits them with Children and passes each
 * 'trak' inside 'moov' to ReadTrack, which combines the size, chunk offset and chunk map tables.
 * The parsing helpers throw on a broken structure, and ReadMovie turns that into an error text
 * with ok left false, so callers check ok first. The lookups return pointers into the Movie's own
 * track list, which must outlive them.
 */
#include "movie_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace flatobj_test {
namespace {

std::uint64_t U64(const std::uint8_t* at) {
  return (std::uint64_t(U32(at)) << 32) | U32(at + 4);
}

// All three positions count from the start of the file: start is the size field, body the first
// byte after the header, end one past the last byte.
struct Atom {
  std::string type;
  std::size_t start, body, end;
  bool open;  // stored size 0: to the end of its parent
};

// The child atoms of bytes [begin, end).
std::vector<Atom> Children(const Bytes& b, std::size_t begin, std::size_t end) {
  std::vector<Atom> atoms;
  std::size_t at = begin;
  // Fewer than 8 bytes left over cannot hold a header and are ignored.
  while (at + 8 <= end) {
    std::uint64_t size = U32(&b[at]);
    const bool open = size == 0;
    std::size_t header = 8;
    // A stored size of 1 means that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    if (size == 1) {
      if (at + 16 > end) throw std::runtime_error("short large atom");
      size = U64(&b[at + 8]);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    // A size below the header length would put body past end, and the smallest sizes would keep
    // the loop from moving on properly.
    if (size < header || at + size > end) throw std::runtime_error("atom past its parent");
    atoms.push_back({std::string(reinterpret_cast<const char*>(&b[at + 4]), 4), at, at + header,
                     std::size_t(at + size), open});
    at += std::size_t(size);
  }
  return atoms;
}

// The result points into the vector passed in, so callers keep that vector in a named variable
// while they use the atom.
const Atom* Find(const std::vector<Atom>& atoms, const std::string& type) {
  for (const Atom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

const Atom& Need(const std::vector<Atom>& atoms, const std::string& type) {
  const Atom* a = Find(atoms, type);
  if (!a) throw std::runtime_error("no '" + type + "' atom");
  return *a;
}

void Check(const Bytes& b, std::size_t at, std::size_t need, std::size_t end) {
  if (at + need > end || at + need > b.size()) throw std::runtime_error("short table");
}

Track ReadTrack(const Bytes& b, const Atom& trak) {
  Track t;
  const auto kids = Children(b, trak.body, trak.end);
  const Atom& tkhd = Need(kids, "tkhd");
  Check(b, tkhd.body, 24, tkhd.end);
  // Version 1 stores the two times before the ID as 64 bits: 4 + 8 + 8 = 20. Otherwise it is 4 + 4
  // + 4 = 12. The 24 bytes checked above cover both.
  t.id = U32(&b[tkhd.body + (b[tkhd.body] == 1 ? 20 : 12)]);
  const Atom& mdia = Need(kids, "mdia");
  const auto media = Children(b, mdia.body, mdia.end);
  const Atom& hdlr = Need(media, "hdlr");
  Check(b, hdlr.body, 12, hdlr.end);
  t.handler.assign(reinterpret_cast<const char*>(&b[hdlr.body + 8]), 4);
  const Atom& minf = Need(media, "minf");
  const auto info = Children(b, minf.body, minf.end);
  const Atom& stbl = Need(info, "stbl");
  const auto tables = Children(b, stbl.body, stbl.end);

  const Atom& stsd = Need(tables, "stsd");
  Check(b, stsd.body, 12, stsd.end);
  // With no entries the description stays empty.
  if (U32(&b[stsd.body + 4]) > 0) {
    const std::uint32_t size = U32(&b[stsd.body + 8]);
    Check(b, stsd.body + 8, size, stsd.end);
    t.description.assign(b.begin() + long(stsd.body + 8), b.begin() + long(stsd.body + 8 + size));
  }

  std::vector<std::uint32_t> sizes;
  const Atom& stsz = Need(tables, "stsz");
  Check(b, stsz.body, 12, stsz.end);
  // A nonzero fixed size applies to every sample and no table follows, so the table's bounds are
  // checked just for 0.
  const std::uint32_t fixed = U32(&b[stsz.body + 4]), count = U32(&b[stsz.body + 8]);
  if (fixed == 0) Check(b, stsz.body + 12, 4 * std::size_t(count), stsz.end);
  for (std::uint32_t i = 0; i < count; ++i)
    sizes.push_back(fixed ? fixed : U32(&b[stsz.body + 12 + 4 * i]));

  std::vector<std::uint64_t> chunks;
  // Chunk offsets come as 32-bit 'stco' or 64-bit 'co64'; both end up in the same 64-bit list.
  if (const Atom* stco = Find(tables, "stco")) {
    Check(b, stco->body, 8, stco->end);
    const std::uint32_t n = U32(&b[stco->body + 4]);
    Check(b, stco->body + 8, 4 * std::size_t(n), stco->end);
    for (std::uint32_t i = 0; i < n; ++i) chunks.push_back(U32(&b[stco->body + 8 + 4 * i]));
  } else {
    const Atom& co64 = Need(tables, "co64");
    Check(b, co64.body, 8, co64.end);
    const std::uint32_t n = U32(&b[co64.body + 4]);
    Check(b, co64.body + 8, 8 * std::size_t(n), co64.end);
    for (std::uint32_t i = 0; i < n; ++i) chunks.push_back(U64(&b[co64.body + 8 + 8 * i]));
  }

  const Atom& stsc = Need(tables, "stsc");
  Check(b, stsc.body, 8, stsc.end);
  const std::uint32_t entries = U32(&b[stsc.body + 4]);
  Check(b, stsc.body + 8, 12 * std::size_t(entries), stsc.end);
  std::size_t sample = 0;
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint32_t first = U32(&b[stsc.body + 8 + 12 * e]);
    const std::uint32_t perChunk = U32(&b[stsc.body + 12 + 12 * e]);
    // An entry holds until the chunk before the next entry's first one, the last entry until the
    // final chunk. With 4 chunks, entries (1, 3 samples) and (3, 1 sample) give 3, 3, 1 and 1
    // samples.
    const std::uint32_t last =
        e + 1 < entries ? U32(&b[stsc.body + 8 + 12 * (e + 1)]) - 1 : std::uint32_t(chunks.size());
    // Chunk numbers start at 1, hence the c - 1 below.
    for (std::uint32_t c = first; c <= last && c >= 1 && c <= chunks.size(); ++c) {
      std::uint64_t at = chunks[c - 1];
      for (std::uint32_t k = 0; k < perChunk && sample < sizes.size(); ++k, ++sample) {
        // Samples of a chunk lie back to back: a chunk at 1000 with sizes 10 and 20 gives offsets
        // 1000 and 1010.
        t.samples.push_back({at, sizes[sample]});
        at += sizes[sample];
      }
    }
  }
  if (t.samples.size() != sizes.size()) throw std::runtime_error("chunks do not cover the samples");
  return t;
}

}  // namespace

std::uint32_t U32(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         std::uint32_t(at[3]);
}

const Track* Movie::WithHandler(const std::string& handler, int nth) const {
  // nth counts from 1 and goes down just on a matching handler, because && skips the decrement
  // otherwise.
  for (const Track& t : tracks)
    if (t.handler == handler && --nth == 0) return &t;
  return nullptr;
}

const Track* Movie::WithId(std::uint32_t id) const {
  for (const Track& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

int Movie::CountHandler(const std::string& handler) const {
  int n = 0;
  for (const Track& t : tracks) n += t.handler == handler;
  return n;
}

Bytes Movie::SampleBytes(const Track& track, std::size_t index) const {
  const Sample& s = track.samples.at(index);
  // A sample reaching past the end of the file gives empty bytes, while an index out of range
  // throws from at() above.
  if (s.offset + s.size > bytes.size()) return {};
  return Bytes(bytes.begin() + long(s.offset), bytes.begin() + long(s.offset + s.size));
}

Movie ReadMovie(const std::string& path) {
  Movie m;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no bytes, and so ends below as a missing 'moov' atom.
  m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  try {
    const auto top = Children(m.bytes, 0, m.bytes.size());
    for (const Atom& a : top) m.top.push_back({a.type, a.start, a.open ? 0 : a.end - a.start});
    const Atom& moov = Need(top, "moov");
    for (const Atom& a : Children(m.bytes, moov.body, moov.end))
      if (a.type == "trak") m.tracks.push_back(ReadTrack(m.bytes, a));
    m.ok = true;
  } catch (const std::exception& e) {
    // Atoms and tracks read before the exception stay in the result.
    m.error = e.what();
  }
  return m;
}

}  // namespace flatobj_test
