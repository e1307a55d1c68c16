/*
 * Fills a VrReport from a movie, recording faults as text so that reading goes on where it can.
 * DescribeVrStructure first asks for the movie's kind: second-generation kinds go to
 * StructureReader, other nonzero kinds to DescribeFirstGeneration. StructureReader starts from the
 * world track, because its samples carry each node's ID and hotspots, and then walks the panorama
 * and object tracks. A node sample and its information sample are paired by equal track time. The
 * methods share one report, and the world track's ID and the movie kind must be in it before the
 * nodes are read.
 */
#include "vrinfo/vr_structure.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "messages.h"
#include "platform_ops.h"
#include "vrinfo/movie_kind.h"
#include "vrinfo/vr_atoms.h"

namespace app::vrinfo {
namespace {

using lumora::FourCharCode;
using vr::Bytes;

// Passed as the parent to find atoms at the top level of a container.
constexpr lumora::AtomRef kRoot = lumora::kParentIsContainer;
// With kEqualCounts a sample that starts exactly at the search time is a match; ReadTrackSamples
// sets it for its first search only.
constexpr std::uint16_t kNextSample = 0x0001, kEqualCounts = 0x4000, kWholeMovie = 0x8000;
constexpr lumora::Fixed kRateOne = 0x00010000;
// VR samples are atom containers of a few kilobytes; refuse absurd sizes.
constexpr std::int32_t kMaxVrSample = 16 << 20;

// Takes the high byte first, so 0x6F727669 gives 'orvi' in quotes. Bytes outside printable ASCII
// become '?', which keeps the problem texts readable when a damaged record supplies the code.
std::string Code(lumora::OSType t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char(t >> (24 - 8 * i));
    s[std::size_t(i)] = (c >= 32 && c < 127) ? c : '?';
  }
  return "'" + s + "'";
}

// A sample that could not be read stays in the list with its error code and empty data, so its
// time can still be reported.
struct TrackSample {
  lumora::TimeValue trackTime = 0;
  Bytes data;
  std::int32_t error = 0;
};

// The samples a track shows, in track time order, each read whole.
std::vector<TrackSample> ReadTrackSamples(lumora::Track track) {
  std::vector<TrackSample> samples;
  lumora::Media media = host::GetTrackMediaOf(track);
  // One handle serves all samples of the track; each read replaces its contents.
  lumora::Handle data = host::NewHandleBlock(0);
  // Either of the two may be the missing one, so a handle that was allocated is released before
  // leaving.
  if (!media || !data) {
    if (data) host::DisposeHandleBlock(data);
    return samples;
  }
  lumora::TimeValue t = 0;
  // The first search starts at time 0 and must also accept a sample that lies at 0.
  std::uint16_t flags = kWholeMovie | kEqualCounts | kNextSample;
  // The bound ends the walk after 100000 samples at the latest.
  for (int guard = 0; guard < 100000; ++guard) {
    lumora::TimeValue next = -1, duration = 0;
    host::NextInterestingTrackTime(track, std::int16_t(flags), t, kRateOne, &next, &duration);
    // A time of -1 means no further sample. After the first step the time must also grow,
    // otherwise the loop would read the same sample again; this makes the returned times strictly
    // increasing.
    if (next == -1 || (!(flags & kEqualCounts) && next <= t)) break;
    t = next;
    // Without kEqualCounts the next search leaves the sample just found instead of returning it
    // again.
    flags = kWholeMovie | kNextSample;
    TrackSample s;
    s.trackTime = t;
    // Samples are read by media time, which can differ from track time when the track has edits.
    const lumora::TimeValue mediaTime = host::TrackTimeToMediaTimeValue(t, track);
    std::int32_t size = 0, count = 0;
    s.error = host::ReadMediaSample(media, data, kMaxVrSample, &size, mediaTime, nullptr, nullptr,
                                    nullptr, nullptr, 1, &count, nullptr);
    if (s.error == 0) {
      // The length comes from the handle itself, not from the size the read call reports.
      const auto n = std::size_t(host::GetHandleBlockSize(data));
      // The bytes are copied out because the next pass overwrites the handle.
      s.data.assign(reinterpret_cast<std::uint8_t*>(*data),
                    reinterpret_cast<std::uint8_t*>(*data) + n);
    }
    samples.push_back(std::move(s));
  }
  host::DisposeHandleBlock(data);
  return samples;
}

// Returns the track's first sample description as raw bytes. The result is empty when the track
// has no media, the handle cannot be allocated or the call fails; ReadWorld reports all of these
// as a description without a world.
Bytes FirstDescription(lumora::Track track) {
  Bytes bytes;
  lumora::Media media = host::GetTrackMediaOf(track);
  lumora::Handle h = host::NewHandleBlock(0);
  if (!media || !h) {
    if (h) host::DisposeHandleBlock(h);
    return bytes;
  }
  host::GetMediaSampleDescriptionAt(media, 1, h);
  // The call above hands back no result here, so success is read from the movie error right after
  // it, before another call can change it.
  if (host::LastMovieError() == 0) {
    const auto n = std::size_t(host::GetHandleBlockSize(h));
    bytes.assign(reinterpret_cast<std::uint8_t*>(*h), reinterpret_cast<std::uint8_t*>(*h) + n);
  }
  host::DisposeHandleBlock(h);
  return bytes;
}

// Track indexes count from 1 and the first null result ends the list, so a movie without such
// tracks gives an empty vector.
std::vector<lumora::Track> TracksOfType(lumora::Movie movie, lumora::OSType type) {
  std::vector<lumora::Track> tracks;
  for (std::int32_t i = 1;; ++i) {
    lumora::Track t = host::FindIndexedTrack(movie, i, type, 1);
    if (!t) break;
    tracks.push_back(t);
  }
  return tracks;
}

// Reads one movie into one report. Read() appends to the report's lists, so it is meant to run
// once on a fresh report. The report belongs to the caller and must outlive the reader.
class StructureReader {
 public:
  StructureReader(lumora::Movie movie, VrReport* report) : movie_(movie), r_(*report) {}

  void Read() {
    // Without a world track nothing else is read, and the nodes and the world in the report stay
    // empty.
    lumora::Track world = host::FindIndexedTrack(movie_, 1, vr::kWorldTrackType, 1);
    if (!world) return Problem("there is no 'orvi' world track");
    r_.worldTrackId = host::GetTrackIDOf(world);
    // A damaged world description is reported but does not stop the nodes from being read, since
    // they rely on the world track's samples and not on its description.
    ReadWorld(world);
    // Read once here and passed to each node track, which looks up its own times in it.
    std::vector<TrackSample> info = ReadTrackSamples(world);
    // All panorama tracks come before all object tracks, so the list is not yet in time order.
    for (lumora::OSType type : {vr::kPanoramaTrackType, vr::kObjectTrackType})
      for (lumora::Track t : TracksOfType(movie_, type)) ReadNodeTrack(t, type, info);
    if (r_.nodes.empty()) Problem("no node track ('pano' or 'obje') holds a node");
    // Merges the tracks by time: panoramas at 0 and 600 and an object at 300 end up as 0, 300,
    // 600. The sort is stable, so nodes at the same time keep the order in which they were read.
    std::stable_sort(r_.nodes.begin(), r_.nodes.end(),
                     [](const NodeReport& a, const NodeReport& b) { return a.time < b.time; });
  }

 private:
  // Returns void, which lets the void readers write "return Problem(...)" to report and stop in
  // one statement.
  void Problem(const std::string& text) { r_.problems.push_back(text); }

  std::string TrackName(lumora::Track t) const {
    return "track " + std::to_string(host::GetTrackIDOf(t));
  }

  // Reads the world header and the node locations from the atom container that the sample
  // description carries. The two parts are independent: a bad header does not keep the node list
  // from being read.
  void ReadWorld(lumora::Track world) {
    const Bytes desc = FirstDescription(world);
    const std::string where = TrackName(world) + " ('orvi')";
    // The container begins after the first 16 bytes, so a description of 16 bytes or fewer has
    // none. An empty vector from FirstDescription ends here too, which keeps begin() + 16 below
    // within range.
    if (desc.size() <= 16) return Problem(where + ": its sample description holds no world");
    AtomReader w;
    if (std::int32_t err = w.Open(Bytes(desc.begin() + 16, desc.end())))
      return Problem(where + ": the world atom container in its sample description is damaged: " +
                     DescribeResult(err));
    if (lumora::AtomRef vrsc = w.Find(kRoot, FourCharCode("vrsc"), 1)) {
      const Bytes b = w.Data(vrsc);
      // Only a record of the exact size is decoded; otherwise the world stays unset in the report.
      if (b.size() == vr::WorldHeader::kSize)
        r_.world = vr::WorldHeader::Decode(b);
      else
        Problem(where + ": the world header 'vrsc' holds " + std::to_string(b.size()) +
                " bytes, not 24");
    } else {
      Problem(where + ": the world has no 'vrsc' header");
    }
    const lumora::AtomRef parent = w.Find(kRoot, FourCharCode("vrnp"), 1);
    // A world without a 'vrnp' parent has a count of 0 and gives an empty node list without a
    // problem text.
    const std::int32_t n = parent ? w.Count(parent, FourCharCode("vrni")) : 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      // The ID of the 'vrni' atom is the node's ID, while i is just its position among its
      // siblings.
      lumora::AtomId id = 0;
      const lumora::AtomRef node = w.FindByIndex(parent, FourCharCode("vrni"), i, &id);
      // A 0 from one lookup is carried to the next step, so a missing node, a missing 'nloc' and
      // one of the wrong size all arrive at the size test below.
      const lumora::AtomRef nloc = node ? w.Find(node, FourCharCode("nloc"), 1) : 0;
      const Bytes b = nloc ? w.Data(nloc) : Bytes{};
      if (b.size() != vr::NodeLocation::kSize) {
        Problem(where + ": node " + std::to_string(id) + " of the world has no 24-byte 'nloc'");
        // The other nodes are still read, so worldNodes can hold fewer entries than the world has
        // 'vrni' atoms.
        continue;
      }
      r_.worldNodes.emplace_back(std::uint32_t(id), vr::NodeLocation::Decode(b).nodeType);
    }
  }

  // The track a node track's reference of that type and index leads to.
  TrackLink Follow(lumora::Track node, lumora::OSType type, std::uint32_t index,
                   const std::string& where, const std::string& what) {
    // Both failure paths return the link in this state, with a track ID of 0 as the sign that it
    // leads nowhere.
    TrackLink link;
    const std::int32_t count = host::CountTrackReferences(node, type);
    // References count from 1: with two references, 1 and 2 are accepted while 0 and 3 are
    // reported.
    if (index == 0 || std::int32_t(index) > count) {
      Problem(where + ": " + what + " names " + Code(type) + " reference " + std::to_string(index) +
              ", but the node track has " + std::to_string(count));
      return link;
    }
    const std::int32_t id = host::GetTrackReferenceIDAt(node, type, std::int32_t(index));
    // A reference ID of 0 is no track, so the movie is not searched for it.
    lumora::Track t = id ? host::FindMovieTrackByID(movie_, id) : nullptr;
    if (!t) {
      Problem(where + ": " + what + " (" + Code(type) + " reference " + std::to_string(index) +
              ") names track ID " + std::to_string(id) + ", which the movie does not have");
      return link;
    }
    link.trackId = id;
    link.duration = host::GetTrackDurationValue(t);
    // A track without media keeps a sample count of 0 and is still a valid link.
    if (lumora::Media m = host::GetTrackMediaOf(t)) link.sampleCount = host::CountMediaSamples(m);
    return link;
  }

  // Each sample of a node track becomes one NodeReport, even when the sample is unreadable or its
  // container is damaged; such a node has no panorama or object record.
  void ReadNodeTrack(lumora::Track track, lumora::OSType type,
                     const std::vector<TrackSample>& info) {
    for (const TrackSample& s : ReadTrackSamples(track)) {
      NodeReport node;
      node.type = type;
      node.nodeTrackId = host::GetTrackIDOf(track);
      node.time = s.trackTime;
      const std::string where =
          TrackName(track) + " (" + Code(type) + ") at time " + std::to_string(s.trackTime);
      // Done before the node sample is looked at, because the ID and hotspots come from the world
      // track and are worth reporting even when the node's own sample is bad.
      ReadNodeInfo(s.trackTime, info, &node);
      if (s.error) {
        Problem(where + ": the node sample cannot be read: " + DescribeResult(s.error));
      } else {
        AtomReader c;
        if (std::int32_t err = c.Open(s.data))
          Problem(where + ": the node sample's atom container is damaged: " + DescribeResult(err));
        else if (type == vr::kPanoramaTrackType)
          ReadPanorama(track, c, where, &node);
        else
          ReadObject(track, c, where, &node);
      }
      r_.nodes.push_back(std::move(node));
    }
  }

  // Fills in the node's ID and hotspots from the world track sample at the same time. The node's
  // type must be set before the call, as it is compared with the one in the header.
  void ReadNodeInfo(lumora::TimeValue time, const std::vector<TrackSample>& info,
                    NodeReport* node) {
    const std::string where =
        "world track " + std::to_string(r_.worldTrackId) + " at time " + std::to_string(time);
    const TrackSample* sample = nullptr;
    // The times in info are strictly increasing, so at most one sample matches. The match is
    // exact: a node at 600 does not use a sample that starts at 590.
    for (const TrackSample& s : info)
      if (s.trackTime == time) sample = &s;
    // The node keeps ID 0 in this case and in the next one, unlike a node whose sample opens but
    // lacks a header, which gets ID 1.
    if (!sample) return Problem(where + ": no node information sample for the node there");
    AtomReader c;
    // An error from reading the sample comes first; its data is empty then and is not opened.
    if (std::int32_t err = sample->error ? sample->error : c.Open(sample->data))
      return Problem(where + ": the node information sample is damaged: " + DescribeResult(err));
    const lumora::AtomRef ndhd = c.Find(kRoot, FourCharCode("ndhd"), 1);
    const Bytes header = ndhd ? c.Data(ndhd) : Bytes{};
    if (header.size() < 12) {
      Problem(where + ": the node information has no node header 'ndhd'; node ID 1 assumed");
      node->id = 1;
    } else {
      Bytes padded = header;
      // A header of at least 12 bytes but shorter than the full record is filled up with zeros for
      // Decode; a longer one keeps its length.
      padded.resize(std::max(padded.size(), vr::NodeHeader::kSize), 0);
      const vr::NodeHeader h = vr::NodeHeader::Decode(padded);
      node->id = h.nodeId;
      // The disagreement is only reported. The node keeps the type of the track it lies in, which
      // also decides how its sample is read.
      if (h.nodeType != node->type)
        Problem(where + ": node " + std::to_string(h.nodeId) + " is of type " + Code(h.nodeType) +
                " in its header but lies in a " + Code(node->type) + " track");
    }
    const lumora::AtomRef hspa = c.Find(kRoot, FourCharCode("hspa"), 1);
    // A node without an 'hspa' parent simply has no hotspots.
    const std::int32_t n = hspa ? c.Count(hspa, FourCharCode("hots")) : 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      lumora::AtomId id = 0;
      const lumora::AtomRef hots = c.FindByIndex(hspa, FourCharCode("hots"), i, &id);
      HotspotReport h;
      h.id = std::uint32_t(id);
      const lumora::AtomRef hsin = hots ? c.Find(hots, FourCharCode("hsin"), 1) : 0;
      const Bytes b = hsin ? c.Data(hsin) : Bytes{};
      // The type occupies bytes 4 to 7, so 8 bytes are the least that can be read. A hotspot that
      // falls short is left out of the list.
      if (b.size() < 8) {
        Problem(where + ": hotspot " + std::to_string(id) + " has no hotspot information 'hsin'");
        continue;
      }
      h.type = vr::GetU32(b, 4);
      if (h.type == vr::kLinkHotspot) {
        // Taken by position, so the link atom may have any ID. Its target node is in bytes 4 to 7;
        // when that is missing the hotspot is still listed, without a target.
        const lumora::AtomRef link = c.FindByIndex(hots, FourCharCode("link"), 1, nullptr);
        const Bytes l = link ? c.Data(link) : Bytes{};
        if (l.size() >= 8)
          h.targetNode = vr::GetU32(l, 4);
        else
          Problem(where + ": link hotspot " + std::to_string(id) + " has no link data");
      } else if (h.type == vr::kUrlHotspot) {
        const lumora::AtomRef url = c.Find(hots, FourCharCode("url "), 1);
        const Bytes u = url ? c.Data(url) : Bytes{};
        // Set for a URL hotspot even when the 'url ' atom is missing, in which case it is an empty
        // string.
        h.url = std::string(u.begin(), u.end());
      }
      node->hotspots.push_back(std::move(h));
    }
  }

  // Sets node->panorama only when the 'pdat' record exists and has the exact size. Faults in the
  // references after that are reported, but the record is kept.
  void ReadPanorama(lumora::Track track, const AtomReader& c, const std::string& where,
                    NodeReport* node) {
    const lumora::AtomRef pdat = c.Find(kRoot, FourCharCode("pdat"), 1);
    if (!pdat) return Problem(where + ": the panorama node has no 'pdat' record");
    const Bytes b = c.Data(pdat);
    if (b.size() != vr::PanoramaRecord::kSize)
      return Problem(where + ": the 'pdat' record holds " + std::to_string(b.size()) +
                     " bytes, not 84");
    PanoramaReport p;
    p.record = vr::PanoramaRecord::Decode(b);
    p.type = p.record.ResolvedType();
    p.image = Follow(track, vr::kImageRefType, p.record.imageTrackRef, where, "the image track");
    // A reference of 0 means that the panorama has no hotspot track and is no fault. For the image
    // track above, 0 is reported by Follow.
    if (p.record.hotspotTrackRef != 0)
      p.hotspot =
          Follow(track, vr::kHotspotRefType, p.record.hotspotTrackRef, where, "the hotspot track");
    if (lumora::AtomRef tref = c.FindByIndex(kRoot, FourCharCode("tref"), 1, nullptr)) {
      const Bytes t = c.Data(tref);
      if (t.size() % vr::TrackRefEntry::kSize != 0)
        Problem(where + ": the 'tref' array holds " + std::to_string(t.size()) +
                " bytes, not a multiple of 10");
      // Visits whole entries only: 25 bytes are reported above, then the entries at 0 and 10 are
      // read and the last 5 bytes are left.
      for (std::size_t at = 0; at + vr::TrackRefEntry::kSize <= t.size();
           at += vr::TrackRefEntry::kSize) {
        const vr::TrackRefEntry e = vr::TrackRefEntry::Decode(t, at);
        if (e.type == vr::kImageRefType && e.resolution == vr::TrackRefEntry::kPreviewResolution) {
          // Set before the reference is followed, so a preview that is named but not found shows
          // as hasPreview with a track ID of 0.
          p.hasPreview = true;
          p.preview = Follow(track, e.type, e.index, where, "the preview track");
          // The first preview entry wins; later ones are not looked at.
          break;
        }
      }
    }
    // The table is counted, not decoded: 24 bytes are 6 values of 4 bytes.
    if (lumora::AtomRef cufa = c.Find(kRoot, FourCharCode("cufa"), 1))
      p.faceTableValues = std::int32_t(c.Data(cufa).size() / 4);
    node->panorama = p;
  }

  // Sets node->object only when the 'obji' record has the exact size. An image or hotspot track
  // that cannot be found leaves its link empty but keeps the record.
  void ReadObject(lumora::Track track, const AtomReader& c, const std::string& where,
                  NodeReport* node) {
    const lumora::AtomRef obji = c.Find(kRoot, FourCharCode("obji"), 1);
    if (!obji) return Problem(where + ": the object node has no 'obji' record");
    const Bytes b = c.Data(obji);
    if (b.size() != vr::ObjectRecord::kSize)
      return Problem(where + ": the 'obji' record holds " + std::to_string(b.size()) +
                     " bytes, not 88");
    ObjectReport o;
    o.record = vr::ObjectRecord::Decode(b);
    // One 'imgt' reference is the image track; otherwise 'imtr' says which.
    if (host::CountTrackReferences(track, vr::kImageRefType) == 1) {
      o.image = Follow(track, vr::kImageRefType, 1, where, "the image track");
    } else if (lumora::AtomRef imtr = c.Find(kRoot, FourCharCode("imtr"), 1);
               imtr && c.Data(imtr).size() >= vr::TrackRefEntry::kSize) {
      // The entry supplies both the reference type and the index, so the image need not be an
      // 'imgt' reference.
      const vr::TrackRefEntry e = vr::TrackRefEntry::Decode(c.Data(imtr));
      o.image = Follow(track, e.type, e.index, where, "the image track ('imtr')");
    } else {
      // Reached with no reference or with several when 'imtr' is missing or too short to hold an
      // entry.
      Problem(where + ": the object names no image track (no single 'imgt' reference, no 'imtr')");
    }
    if (host::CountTrackReferences(track, vr::kHotspotRefType) == 1) {
      // Set before the link is followed, so it says that a hotspot track is named, not that it was
      // found. An object that names none is not reported.
      o.hasHotspotTrack = true;
      o.hotspot = Follow(track, vr::kHotspotRefType, 1, where, "the hotspot track");
    } else if (lumora::AtomRef hstr = c.Find(kRoot, FourCharCode("hstr"), 1);
               hstr && c.Data(hstr).size() >= vr::TrackRefEntry::kSize) {
      o.hasHotspotTrack = true;
      const vr::TrackRefEntry e = vr::TrackRefEntry::Decode(c.Data(hstr));
      o.hotspot = Follow(track, e.type, e.index, where, "the hotspot track ('hstr')");
    }
    // An empty link has a duration of 0 and would add a misleading second problem, so the views
    // are counted only for a track that was found.
    if (r_.kind == kObjectV2 && o.image.trackId) CheckViewCount(where, &o);
    node->object = o;
  }

  // A single object's image track holds exactly the views of its grid, by
  // time: view i starts at i x viewDuration. The track may end inside the
  // last view, since an interframe-compressed track starts its media inside
  // the first view's run and shows each view's own frame for the last part
  // of its span; a view whose start lies at or past the end is missing.
  // A tour's image track holds the views of all its objects and is not
  // checked here.
  void CheckViewCount(const std::string& where, ObjectReport* o) {
    const vr::ObjectRecord& d = o->record;
    // Widened to 64 bits before the multiplication, so the product is not formed in the fields'
    // own width.
    const std::uint64_t views = std::uint64_t(d.viewStateCount) * d.rows * d.columns;
    const std::string grid = std::to_string(d.viewStateCount) + " states x " +
                             std::to_string(d.rows) + " rows x " + std::to_string(d.columns) +
                             " columns";
    // Also keeps the division below from dividing by zero.
    if (d.viewDuration == 0)
      return Problem(where + ": " + grid + " with a view duration of 0: no view has a time");
    const std::uint64_t duration = std::uint64_t(std::max<lumora::TimeValue>(o->image.duration, 0));
    // Rounds up, so a view that has started counts as held. With a view duration of 10, a track of
    // 95 holds (95 + 9) / 10 = 10 views and one of 90 holds 9.
    const std::uint64_t held = (duration + d.viewDuration - 1) / d.viewDuration;
    // Stored before the comparison, so the report shows the number found even when it is wrong.
    o->imageViews = held;
    if (held != views)
      Problem(where + ": " + grid + " need " + std::to_string(views) + " views of " +
              std::to_string(d.viewDuration) + ", but the image track's duration " +
              std::to_string(duration) + " holds " + std::to_string(held) + " views");
  }

  lumora::Movie movie_;
  VrReport& r_;
};

}  // namespace

VrReport DescribeVrStructure(lumora::Movie movie) {
  VrReport report;
  report.kind = DetectMovieKind(movie);
  report.secondGeneration =
      report.kind == kPanoramaV2 || report.kind == kObjectV2 || report.kind == kMultiNodeV2;
  // With a kind of 0 neither branch runs, and the report keeps its defaults and has no problems
  // listed.
  if (report.secondGeneration)
    StructureReader(movie, &report).Read();
  else if (report.kind)
    DescribeFirstGeneration(movie, report.kind, &report.firstGeneration, &report.problems);
  return report;
}

}  // namespace app::vrinfo
