/*
 * Builds the atom containers of VR nodes and the tracks that carry them, along with video, text
 * and sound tracks. The container functions turn records into bytes, which the caller wraps in
 * VrSample with a time and passes to AddWorldTrack or AddNodeTrack. Each track is made in the same
 * order: create it, add samples to its media, then insert a segment that places the returned media
 * time in the track. Apart from sound, tracks use the movie's time scale, so one duration serves
 * both for a sample and for its segment. Nothing is kept here between calls; the MovieBuilder
 * holds the state.
 */
#include "vrmake/vr_tracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vrmake/atom_builder.h"
#include "vrmake/make_error.h"

namespace app::vr {
namespace {

using lumora::FourCharCode;

constexpr lumora::AtomRef kRoot = lumora::kParentIsContainer;

// Joins the 10-byte records end to end with no count in front, so a reader gets the number of
// entries from the atom's size: 30 bytes are three entries.
Bytes Entries(const std::vector<TrackRefEntry>& entries) {
  Bytes out;
  for (const TrackRefEntry& e : entries) {
    const Bytes b = e.Encode();
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Shared by the world and node tracks, which differ in their type and in what the description
// holds.
lumora::Track AddVrTrack(MovieBuilder& movie, lumora::OSType type, const Bytes& description,
                         const std::vector<VrSample>& samples, int width, int height) {
  lumora::Track track = movie.NewTrack(type, movie.timeScale(), width, height);
  for (const VrSample& s : samples) {
    const lumora::TimeValue at = movie.AddSamples(track, s.container, description, s.duration);
    // Each sample gets a segment of its own, so its place comes from trackTime and not from its
    // order in the media. A node track's second sample can thus start at its node's time although
    // other nodes lie between.
    movie.InsertSegment(track, s.trackTime, at, s.duration);
  }
  return track;
}

}  // namespace

// The node parent is added even for an empty node list, which gives a 'vrnp' without children.
Bytes WorldContainer(const WorldHeader& header, const std::vector<NodeEntry>& nodes) {
  AtomBuilder w;
  w.Add(kRoot, FourCharCode("vrsc"), 1, header.Encode());
  const lumora::AtomRef parent = w.Add(kRoot, FourCharCode("vrnp"), 1);
  for (const NodeEntry& n : nodes) {
    // Insertions move the bytes: find the parent again before each one.
    const lumora::AtomRef p = w.Find(kRoot, FourCharCode("vrnp"), 1);
    // The node ID becomes the atom ID of 'vrni', which is how a node is looked up. The first
    // reference serves as a fallback if the search finds nothing.
    const lumora::AtomRef node = w.Add(p ? p : parent, FourCharCode("vrni"), lumora::AtomId(n.id));
    NodeLocation location;
    location.nodeType = n.type;
    // Uses `node` at once, before another insertion can make the reference stale.
    w.Add(node, FourCharCode("nloc"), 1, location.Encode());
  }
  return w.bytes();
}

// Writes the node header first, then one 'hots' atom per hotspot with the hotspot ID as its atom
// ID. An empty list ends early, without an 'hspa' atom.
Bytes NodeInfoContainer(const NodeHeader& header, const std::vector<HotspotSpec>& hotspots) {
  AtomBuilder c;
  c.Add(kRoot, FourCharCode("ndhd"), 1, header.Encode());
  if (hotspots.empty()) return c.bytes();
  c.Add(kRoot, FourCharCode("hspa"), 1);
  for (const HotspotSpec& h : hotspots) {
    const lumora::AtomRef parent = c.Find(kRoot, FourCharCode("hspa"), 1);
    const lumora::AtomRef hots = c.Add(parent, FourCharCode("hots"), lumora::AtomId(h.id));
    c.Add(hots, FourCharCode("hsin"), 1, h.info.Encode());
    // Adding 'hsin' changed the container, so 'hots' is searched for again from the root before it
    // gets a second child.
    const lumora::AtomRef again =
        c.Find(c.Find(kRoot, FourCharCode("hspa"), 1), FourCharCode("hots"), lumora::AtomId(h.id));
    // The type in the 'hsin' record picks the extra atom. Other types, such as 'undf', get none,
    // and a link or URL set in the spec is then not written.
    if (h.info.type == kLinkHotspot)
      c.Add(again, FourCharCode("link"), 1, h.link.Encode());
    else if (h.info.type == kUrlHotspot)
      c.Add(again, FourCharCode("url "), 1, Bytes(h.url.begin(), h.url.end()));
  }
  return c.bytes();
}

Bytes PanoramaNodeContainer(const PanoramaRecord& record,
                            const std::vector<TrackRefEntry>& trefEntries,
                            const std::vector<float>& faceTable) {
  AtomBuilder c;
  c.Add(kRoot, FourCharCode("pdat"), 1, record.Encode());
  if (!trefEntries.empty()) c.Add(kRoot, FourCharCode("tref"), 1, Entries(trefEntries));
  if (!faceTable.empty()) {
    // Four bytes per float: a cube with one tile per face has 6 records of 8 floats, so 192 bytes.
    Bytes table(faceTable.size() * 4, 0);
    for (std::size_t i = 0; i < faceTable.size(); ++i) PutF32(table, i * 4, faceTable[i]);
    c.Add(kRoot, FourCharCode("cufa"), 1, table);
  }
  return c.bytes();
}

// The image reference is required, while a null hotspotRef means no hotspot track and leaves
// 'hstr' out. The pointer is read during the call and not kept.
Bytes ObjectNodeContainer(const ObjectRecord& record, const TrackRefEntry& imageRef,
                          const TrackRefEntry* hotspotRef) {
  AtomBuilder c;
  c.Add(kRoot, FourCharCode("obji"), 1, record.Encode());
  c.Add(kRoot, FourCharCode("imtr"), 1, imageRef.Encode());
  if (hotspotRef) c.Add(kRoot, FourCharCode("hstr"), 1, hotspotRef->Encode());
  return c.bytes();
}

lumora::Track AddWorldTrack(MovieBuilder& movie, const Bytes& worldContainer,
                            const std::vector<VrSample>& nodeInfo, int width, int height) {
  // The world container travels as the data of the sample description, so the samples hold node
  // information and nothing about the world as a whole.
  return AddVrTrack(movie, kWorldTrackType, PlainDescription(kWorldTrackType, worldContainer),
                    nodeInfo, width, height);
}

lumora::Track AddNodeTrack(MovieBuilder& movie, lumora::OSType type,
                           const std::vector<VrSample>& nodes, int width, int height) {
  return AddVrTrack(movie, type, PlainDescription(type), nodes, width, height);
}

// The new track has no samples or segments yet. Its media runs at the movie's time scale, which
// AppendFrames relies on when it uses frameDuration for both.
lumora::Track NewVideoTrack(MovieBuilder& movie, int width, int height) {
  return movie.NewTrack(FourCharCode("vide"), movie.timeScale(), width, height);
}

// Adds one sample per frame but a single segment for the whole run. Four tiles of 60 units at
// trackTime 240 give one segment from 240 to 480. This needs the samples to follow each other in
// the media, so nothing else may add to the track in between.
void AppendFrames(MovieBuilder& movie, lumora::Track track,
                  const std::vector<CompressedImage>& frames, lumora::TimeValue frameDuration,
                  lumora::TimeValue trackTime) {
  // Without frames there is no first media time, and the segment below would start at -1 with no
  // length.
  if (frames.empty()) return;
  lumora::TimeValue first = -1;
  for (const CompressedImage& f : frames) {
    // One description serves every frame of a size and codec: the data
    // size of each frame is the sample's own.
    Bytes description = f.description;
    // Works on a copy, so the caller's frames keep their descriptions. The length test keeps the
    // fill inside descriptions shorter than 48 bytes.
    if (description.size() >= 48) std::fill(description.begin() + 44, description.begin() + 48, 0);
    const lumora::TimeValue at = movie.AddSamples(track, f.data, description, frameDuration);
    // Keeps the media time of the first frame; -1 stands for "not set yet", as real media times
    // are not negative.
    if (first < 0) first = at;
  }
  movie.InsertSegment(track, trackTime, first, frameDuration * lumora::TimeValue(frames.size()));
}

// Makes one sample, shown from time 0 for the whole duration. The text's length is stored in 16
// bits, so it has to stay within 65535 bytes.
lumora::Track AddTextTrack(MovieBuilder& movie, const std::string& text, lumora::TimeValue duration,
                           int width, int height) {
  // Text description after its header: display flags, justification,
  // background colour, text box, then the default style (start, height,
  // ascent, font, face, size, colour) and an empty font name.
  Bytes rest(43, 0);
  PutU16(rest, 8, 0xFFFF);  // white background
  PutU16(rest, 10, 0xFFFF);
  PutU16(rest, 12, 0xFFFF);
  // Top and left of the box, at 14 and 16, stay zero from the fill.
  PutU16(rest, 18, std::uint16_t(height));  // text box (0, 0, height, width)
  PutU16(rest, 20, std::uint16_t(width));
  // The style record starts at 22 with its first character position, left at 0 so that the style
  // applies from the start of the text.
  PutU16(rest, 26, 16);  // line height
  PutU16(rest, 28, 12);  // ascent
  // The colour at 36 to 41 stays zero, which is black, and byte 42 is the zero length of the font
  // name.
  PutU16(rest, 34, 12);  // size
  lumora::Track track = movie.NewTrack(FourCharCode("text"), movie.timeScale(), width, height);
  // The sample is the length followed by the characters, without a terminating zero: "abc" takes 5
  // bytes.
  Bytes sample(2 + text.size());
  PutU16(sample, 0, std::uint16_t(text.size()));
  std::memcpy(sample.data() + 2, text.data(), text.size());
  const lumora::TimeValue at =
      movie.AddSamples(track, sample, PlainDescription(FourCharCode("text"), rest), duration);
  movie.InsertSegment(track, 0, at, duration);
  return track;
}

// The media time scale equals the sample rate, so one audio frame lasts one unit and the frame
// count is also the duration.
lumora::Track AddSoundTrack(MovieBuilder& movie, double seconds) {
  constexpr int kRate = 22050;
  // Two seconds give 44100 frames. Zero or negative lengths give one frame, so the sample is not
  // empty.
  const int frames = std::max(1, int(seconds * kRate));
  // Sound description version 0: version, revision, vendor, channels,
  // sample size, compression ID, packet size, sample rate (16.16).
  Bytes rest(20, 0);
  PutU16(rest, 8, 1);
  PutU16(rest, 10, 16);
  // The rate goes in the upper 16 bits, with no fraction. The unsigned cast leaves room for rates
  // of 32768 and above, which would overflow a signed shift.
  PutU32(rest, 16, std::uint32_t(kRate) << 16);
  // Mono at 16 bits, so two bytes per frame, matching the channel count and sample size set above.
  Bytes pcm(std::size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    PutU16(pcm, std::size_t(i) * 2,
           std::uint16_t(std::int16_t(8000 * std::sin(2 * 3.14159265358979 * 440.0 * i / kRate))));
  lumora::Track track = movie.NewTrack(FourCharCode("soun"), kRate, 0, 0, 0x0100);
  // Passes a duration of 1 and the number of frames, so the whole buffer goes in with one call.
  const lumora::TimeValue at =
      movie.AddSamples(track, pcm, PlainDescription(FourCharCode("twos"), rest), 1, frames);
  movie.InsertSegment(track, 0, at, frames);
  return track;
}

// Gives 6 x across x down records: 2 x 2 tiles make 24 records, or 192 floats. Tiles on one face
// share an orientation and differ in their centres. If either count is 0 the table is empty, and
// PanoramaNodeContainer then writes no 'cufa'.
std::vector<float> StandardCubeFaceTable(int across, int down) {
  // Faces in order front, right, back, left, top, bottom: rotations about
  // the y axis by 0, -90, -180, -270 degrees, then about x by 90 and -90.
  struct Face {
    float x, y, z, degrees;
  };
  constexpr Face kFaces[6] = {{0, 1, 0, 0},    {0, 1, 0, -90}, {0, 1, 0, -180},
                              {0, 1, 0, -270}, {1, 0, 0, 90},  {1, 0, 0, -90}};
  // The quaternion is scaled by the square root of the row count, so its squared length equals
  // `down`: 1 for undivided faces, 2 for two rows.
  const float a = float(across), b = float(down), s = std::sqrt(b);
  std::vector<float> table;
  for (const Face& f : kFaces)
    for (int r = 0; r < down; ++r)
      for (int col = 0; col < across; ++col) {
        // A quaternion takes half the rotation angle, hence 360 and not 180 in the conversion. For
        // -90 degrees the half is -45, giving a cosine of 0.707 and a y part of -0.707 before
        // scaling.
        const float half = f.degrees * 3.14159265358979f / 360.0f;
        table.push_back(std::cos(half) * s);
        table.push_back(f.x * std::sin(half) * s);
        table.push_back(f.y * std::sin(half) * s);
        table.push_back(f.z * std::sin(half) * s);
        // Columns lie 2 x down / across apart, centred on 0, so a face spans 2 x down both ways.
        // With 4 across and 2 down the centres are -1.5, -0.5, 0.5 and 1.5; with one column the
        // centre is 0.
        table.push_back((2.0f * float(col) - a + 1.0f) * b / a);
        // Row 0 is the top, so the value falls by 2 per row: two rows give 1 and -1.
        table.push_back(b - 1.0f - 2.0f * float(r));
        table.push_back(1.0f);
        table.push_back(0.0f);
      }
  return table;
}

}  // namespace app::vr
