/*
 * Walks the nested atoms of a movie held in memory and turns its sample tables into plain file
 * offsets. ReadLayout lists the top-level atoms, picks the first 'moov' and passes each 'trak' in
 * it to ReadTrack, which goes down level by level with Children and Find and checks lengths with
 * Need. These helpers throw on damage, and ReadLayout turns the exception into an error text with
 * ok left false. RootAtoms stands apart and reads an atom container, whose headers are longer.
 */
#include "mov_layout.h"

#include <algorithm>
#include <stdexcept>

namespace flatten_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint64_t BigEndian64(const std::uint8_t* at) {
  return (std::uint64_t(BigEndian32(at)) << 32) | BigEndian32(at + 4);
}

struct Atom {
  std::string type;
  std::size_t body;  // first byte after the header
  std::size_t end;
};

// Lists the direct children between two absolute offsets, in file order. A size of 1 means that
// the real size follows as 64 bits, and a size of 0 means that the atom runs to the end of its
// parent. Fewer than 8 bytes left over end the walk quietly.
std::vector<Atom> Children(const Bytes& b, std::size_t from, std::size_t to) {
  std::vector<Atom> atoms;
  while (from + 8 <= to) {
    std::uint64_t size = BigEndian32(&b[from]);
    std::size_t header = 8;
    if (size == 1) {
      if (from + 16 > to) throw std::runtime_error("short 64-bit header");
      size = BigEndian64(&b[from + 8]);
      header = 16;
    } else if (size == 0) {
      size = to - from;
    }
    // A size below its own header would put body past end, and the subtraction in Need would then
    // wrap to a huge length.
    if (size < header || from + size > to) throw std::runtime_error("atom beyond its parent");
    atoms.push_back({std::string(reinterpret_cast<const char*>(&b[from + 4]), 4), from + header,
                     std::size_t(from + size)});
    from += std::size_t(size);
  }
  return atoms;
}

// The result points into the given vector, so callers keep that vector in a named variable for as
// long as they use the atom.
const Atom* Find(const std::vector<Atom>& atoms, const char* type) {
  for (const Atom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

void Need(const Atom& a, std::size_t bytes) {
  if (a.end - a.body < bytes) throw std::runtime_error("short " + a.type);
}

TrackLayout ReadTrack(const Bytes& b, const Atom& trak) {
  TrackLayout t;
  const auto parts = Children(b, trak.body, trak.end);
  const Atom* tkhd = Find(parts, "tkhd");
  if (!tkhd) throw std::runtime_error("no tkhd");
  Need(*tkhd, 84);
  // Version 1 stores two times and the duration in 8 bytes instead of 4, which moves the later
  // fields by 12. The id lies before the duration, so it moves by 8 only, from 12 to 20.
  const std::size_t extra = b[tkhd->body] == 1 ? 12 : 0;
  Need(*tkhd, 84 + extra);
  t.enabled = (b[tkhd->body + 3] & 1) != 0;
  t.id = BigEndian32(&b[tkhd->body + 12 + (extra ? 8 : 0)]);
  t.layer = std::int16_t((b[tkhd->body + 32 + extra] << 8) | b[tkhd->body + 33 + extra]);
  // Width and height are 16.16 fixed point: 0x01400000 becomes 320.0.
  t.width = std::int32_t(BigEndian32(&b[tkhd->body + 76 + extra])) / 65536.0;
  t.height = std::int32_t(BigEndian32(&b[tkhd->body + 80 + extra])) / 65536.0;
  if (const Atom* tref = Find(parts, "tref")) {
    for (const Atom& r : Children(b, tref->body, tref->end))
      for (std::size_t at = r.body; at + 4 <= r.end; at += 4)
        t.references[r.type].push_back(BigEndian32(&b[at]));
  }
  const Atom* mdia = Find(parts, "mdia");
  if (!mdia) throw std::runtime_error("no mdia");
  const auto media = Children(b, mdia->body, mdia->end);
  const Atom* hdlr = Find(media, "hdlr");
  const Atom* minf = Find(media, "minf");
  if (!hdlr || !minf) throw std::runtime_error("no hdlr or minf");
  Need(*hdlr, 12);
  t.handler = std::string(reinterpret_cast<const char*>(&b[hdlr->body + 8]), 4);
  const auto info = Children(b, minf->body, minf->end);
  const Atom* stbl = Find(info, "stbl");
  if (!stbl) throw std::runtime_error("no stbl");
  const auto table = Children(b, stbl->body, stbl->end);
  const Atom* stsz = Find(table, "stsz");
  const Atom* stsc = Find(table, "stsc");
  const Atom* stco = Find(table, "stco");
  const Atom* co64 = Find(table, "co64");
  if (!stsz || !stsc || (!stco && !co64)) throw std::runtime_error("no sample tables");
  Need(*stsz, 12);
  const std::uint32_t fixedSize = BigEndian32(&b[stsz->body + 4]);
  const std::uint32_t count = BigEndian32(&b[stsz->body + 8]);
  if (fixedSize == 0) Need(*stsz, 12 + 4 * std::size_t(count));
  std::vector<std::uint64_t> chunks;
  const Atom& co = co64 ? *co64 : *stco;
  Need(co, 8);
  const std::uint32_t chunkCount = BigEndian32(&b[co.body + 4]);
  Need(co, 8 + std::size_t(chunkCount) * (co64 ? 8 : 4));
  for (std::uint32_t i = 0; i < chunkCount; ++i)
    chunks.push_back(co64 ? BigEndian64(&b[co.body + 8 + 8 * i])
                          : BigEndian32(&b[co.body + 8 + 4 * i]));
  Need(*stsc, 8);
  const std::uint32_t runs = BigEndian32(&b[stsc->body + 4]);
  Need(*stsc, 8 + 12 * std::size_t(runs));
  std::uint32_t sample = 0;
  for (std::uint32_t r = 0; r < runs; ++r) {
    const std::uint32_t first = BigEndian32(&b[stsc->body + 8 + 12 * r]);
    const std::uint32_t perChunk = BigEndian32(&b[stsc->body + 12 + 12 * r]);
    // A run lasts until the chunk before the next run's first one, and the last run until the
    // final chunk. With 5 chunks, a run of 3 samples from chunk 1 and a run of 2 from chunk 3 give
    // 3 + 3 + 2 + 2 + 2 = 12 samples.
    const std::uint32_t last =
        r + 1 < runs ? BigEndian32(&b[stsc->body + 20 + 12 * r]) - 1 : chunkCount;
    for (std::uint32_t c = first; c <= last && c >= 1 && c <= chunkCount; ++c) {
      // The tables store only where a chunk starts. Its samples lie back to back, so a chunk at
      // 1000 with sizes 100 and 50 gives the offsets 1000 and 1100.
      std::uint64_t offset = chunks[c - 1];
      for (std::uint32_t k = 0; k < perChunk && sample < count; ++k, ++sample) {
        const std::uint32_t size =
            fixedSize ? fixedSize : BigEndian32(&b[stsz->body + 12 + 4 * sample]);
        t.samples.push_back({offset, size});
        offset += size;
      }
    }
  }
  // The loops stop at count, so this catches tables that place too few samples, for example when
  // the only run starts at chunk 0.
  if (t.samples.size() != count) throw std::runtime_error("sample tables disagree");
  return t;
}

}  // namespace

std::uint32_t BigEndian32(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         std::uint32_t(at[3]);
}

const TrackLayout* MovieLayout::Track(std::uint32_t id) const {
  for (const TrackLayout& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

const TrackLayout* MovieLayout::FirstWithHandler(const std::string& handler) const {
  for (const TrackLayout& t : tracks)
    if (t.handler == handler) return &t;
  return nullptr;
}

MovieLayout ReadLayout(const Bytes& file) {
  MovieLayout layout;
  try {
    for (std::size_t at = 0; at + 8 <= file.size();) {
      std::uint64_t size = BigEndian32(&file[at]);
      std::uint64_t length = size;
      if (size == 1) {
        size = length = BigEndian64(&file[at + 8]);
      } else if (size == 0) {
        length = file.size() - at;
      }
      // The atom is recorded before its length is checked, so a listing that ends in an error
      // still shows the atom that caused it. The stored size stays 0 for an atom that runs to the
      // end, while length does the stepping.
      layout.top.push_back(
          {at, size, std::string(reinterpret_cast<const char*>(&file[at + 4]), 4)});
      if (length < 8 || at + length > file.size()) throw std::runtime_error("top atom too long");
      at += std::size_t(length);
    }
    const TopAtom* moov = nullptr;
    for (const TopAtom& a : layout.top)
      if (a.type == "moov" && !moov) moov = &a;
    if (!moov) throw std::runtime_error("no moov");
    for (const Atom& a :
         Children(file, std::size_t(moov->offset + 8), std::size_t(moov->offset + moov->size)))
      if (a.type == "trak") layout.tracks.push_back(ReadTrack(file, a));
    layout.ok = true;
  } catch (const std::exception& e) {
    layout.error = e.what();
  }
  return layout;
}

std::vector<ContainerAtom> RootAtoms(const Bytes& c) {
  std::vector<ContainerAtom> atoms;
  // 12-byte container header, then the root atom 'sean' with its 20-byte header.
  if (c.size() < 32) return atoms;
  // The root's size counts from offset 12. A root size of 44 ends at 56, which leaves room for one
  // child of 24 bytes at 32: a 20-byte header and 4 bytes of data.
  const std::size_t rootEnd = std::min<std::size_t>(12 + BigEndian32(&c[12]), c.size());
  for (std::size_t at = 32; at + 20 <= rootEnd;) {
    const std::uint32_t size = BigEndian32(&c[at]);
    if (size < 20 || at + size > rootEnd) break;
    atoms.push_back({std::string(reinterpret_cast<const char*>(&c[at + 4]), 4),
                     BigEndian32(&c[at + 8]),
                     Bytes(c.begin() + long(at + 20), c.begin() + long(at + size))});
    at += size;
  }
  return atoms;
}

}  // namespace flatten_test
