/*
 * Reads a first-generation movie's tracks, user data and sample bytes into a
 * FirstGenerationReport, and turns what goes wrong into sentences in a problem list instead of an
 * error code. DescribeFirstGeneration builds one reader and sends it down the panorama or the
 * object path by kind. The panorama path finds the track, decodes its description, then walks each
 * sample's entries into a node; the object path decodes the navigation record and compares it with
 * the view track. Raw data is copied out of platform handles first, and record sizes are checked
 * before fields are decoded at fixed offsets.
 */
#include "vrinfo/first_generation_info.h"

#include <lumora/result_codes.h>

#include <algorithm>

#include "json_text.h"
#include "messages.h"
#include "platform_ops.h"
#include "vrinfo/movie_kind.h"
#include "vrmake/be_bytes.h"

namespace app::vrinfo {
namespace {

using lumora::FourCharCode;
using vr::Bytes;
using vr::GetU16;
using vr::GetU32;

constexpr std::int32_t kByMediaType = 1;
constexpr std::int32_t kByMediaTypeEnabled = 5;
// The last field decoded from the description is two bytes at offset 150, so a shorter one cannot
// be read in full.
constexpr std::size_t kDescriptionSize = 152;
constexpr std::uint32_t kHeaderSize = 64;
// The 12 bytes are the 8-byte entry header, two bytes that are not read and the 16-bit count at
// offset 10.
constexpr std::size_t kHotspotTableHeader = 12, kHotspotRecord = 56;
constexpr std::size_t kNavigationSize = 48;
// Panorama samples hold a header, a hotspot table and a small picture.
constexpr std::int32_t kMaxSample = 16 << 20;

// Decodes a signed 16.16 fixed-point number: 0x00018000 gives 1.5. The cast to a signed type must
// come before the division, or 0xFFFF8000 would give about 65535.5 instead of -0.5.
double FixedAt(const Bytes& b, std::size_t at) {
  return std::int32_t(GetU32(b, at)) / 65536.0;
}

std::string Quoted(lumora::OSType t) {
  return "'" + FourCharText(t) + "'";
}

// Copies the block, so the caller can dispose of the handle as soon as this returns.
Bytes HandleBytes(lumora::Handle h) {
  const auto n = std::size_t(host::GetHandleBlockSize(h));
  return Bytes(reinterpret_cast<std::uint8_t*>(*h), reinterpret_cast<std::uint8_t*>(*h) + n);
}

// Keeps references to the caller's report and problem list, so both pointers must be non-null and
// what they point to must outlive the reader.
class FirstGenerationReader {
 public:
  FirstGenerationReader(lumora::Movie movie, FirstGenerationReport* report,
                        std::vector<std::string>* problems)
      : movie_(movie), r_(*report), problems_(*problems) {}

  void ReadControllerType() {
    const Bytes c = UserDataItem(FourCharCode("ctyp"));
    // With fewer than four bytes the optional stays empty, and no problem is added.
    if (c.size() >= 4) r_.controllerType = GetU32(c, 0);
  }

  void ReadPanorama() {
    lumora::Track track =
        host::FindIndexedTrack(movie_, 1, FourCharCode("STpn"), kByMediaTypeEnabled);
    // DetectMovieKind can also name a panorama from the 'ctyp' user data when no 'STpn' track is
    // enabled, so a disabled track is accepted here as second choice.
    if (!track) track = host::FindIndexedTrack(movie_, 1, FourCharCode("STpn"), kByMediaType);
    if (!track) return Problem("there is no 'STpn' panorama track");
    lumora::Media media = host::GetTrackMediaOf(track);
    if (!media) return Problem("the 'STpn' track has no media");
    const std::string where = "track " + std::to_string(host::GetTrackIDOf(track)) + " ('STpn')";
    // A description that cannot be used adds a problem but does not stop the nodes from being read
    // below.
    ReadDescription(media, host::GetTrackIDOf(track), where);
    const std::int32_t count = host::CountMediaSamples(media);
    if (count < 1) Problem(where + ": the panorama track holds no sample");
    for (std::int32_t n = 1; n <= count; ++n) ReadNode(media, n, where);
  }

  void ReadObject() {
    ObjectV1Report o;
    const Bytes navg = UserDataItem(FourCharCode("NAVG"));
    // UserDataItem gives empty bytes both for an absent item and for one that could not be read,
    // so both end in this message.
    if (navg.empty())
      Problem("the movie has no 'NAVG' navigation record");
    else if (navg.size() != kNavigationSize)
      Problem("the 'NAVG' navigation record holds " + std::to_string(navg.size()) +
              " bytes, not 48");
    else
      o.navigation = DecodeNavigation(navg);
    if (lumora::Track views =
            host::FindIndexedTrack(movie_, 1, FourCharCode("vide"), kByMediaType)) {
      o.viewTrackId = host::GetTrackIDOf(views);
      if (lumora::Media m = host::GetTrackMediaOf(views)) o.viewFrames = host::CountMediaSamples(m);
    } else {
      Problem("the object has no video track of views");
    }
    // The comparison needs both sides; if either is missing, a problem has already been added
    // above.
    if (const auto& n = o.navigation; n && o.viewTrackId) {
      // Widening the first factor makes the whole product 64-bit, which three 16-bit values cannot
      // overflow. For example, 36 columns x 5 rows x 1 frame per view must match 180 samples in
      // the view track.
      const std::uint64_t frames = std::uint64_t(n->columns) * n->rows * n->framesPerView;
      if (frames != std::uint64_t(o.viewFrames))
        Problem("'NAVG' names " + std::to_string(n->columns) + " columns x " +
                std::to_string(n->rows) + " rows x " + std::to_string(n->framesPerView) +
                " frames per view, but view track " + std::to_string(o.viewTrackId) + " holds " +
                std::to_string(o.viewFrames) + " frames");
    }
    r_.object = o;
  }

 private:
  void Problem(const std::string& text) { problems_.push_back(text); }

  Bytes UserDataItem(lumora::OSType type) {
    Bytes bytes;
    lumora::UserData list = host::GetMovieUserDataList(movie_);
    lumora::Handle h = host::NewHandleBlock(0);
    if (!list || !h) {
      if (h) host::DisposeHandleBlock(h);
      return bytes;
    }
    if (host::CountUserDataItems(list, type) > 0 &&
        host::GetUserDataItemInto(list, h, type, 1) == 0)
      bytes = HandleBytes(h);
    host::DisposeHandleBlock(h);
    return bytes;
  }

  // Looks up the track an ID names. ID 0 is never looked up and comes back as not existing; the
  // caller decides whether that is a problem.
  NamedTrack Named(std::int32_t id) {
    NamedTrack t;
    t.id = id;
    if (lumora::Track track = id ? host::FindMovieTrackByID(movie_, id) : nullptr) {
      t.exists = true;
      if (lumora::Media m = host::GetTrackMediaOf(track)) t.samples = host::CountMediaSamples(m);
    }
    return t;
  }

  void ReadDescription(lumora::Media media, std::int32_t trackId, const std::string& where) {
    lumora::Handle h = host::NewHandleBlock(0);
    if (!h) return Problem(where + ": out of memory for its sample description");
    host::GetMediaSampleDescriptionAt(media, 1, h);
    // The call above returns no result that is used here, so its error is fetched at once, before
    // the handle is touched again.
    const bool read = host::LastMovieError() == 0;
    const Bytes d = read ? HandleBytes(h) : Bytes{};
    host::DisposeHandleBlock(h);
    // A longer description is accepted and its extra bytes ignored; a shorter one leaves the
    // report without a panorama.
    if (d.size() < kDescriptionSize)
      return Problem(where + ": its sample description holds " + std::to_string(d.size()) +
                     " bytes, not 152");
    PanoramaV1Description p;
    p.panoramaTrackId = trackId;
    p.scene = Named(std::int32_t(GetU32(d, 20)));
    p.lowResSceneTrackId = GetU32(d, 24);
    p.hotspot = Named(std::int32_t(GetU32(d, 52)));
    p.startPan = FixedAt(d, 92), p.endPan = FixedAt(d, 96);
    p.topTilt = FixedAt(d, 100), p.bottomTilt = FixedAt(d, 104);
    p.minFieldOfView = FixedAt(d, 108), p.maxFieldOfView = FixedAt(d, 112);
    p.sceneWidth = GetU32(d, 116), p.sceneHeight = GetU32(d, 120), p.sceneFrames = GetU32(d, 124);
    // The frame count ends at byte 128 and the tile grid starts at 130; the two bytes between are
    // not read.
    p.sceneTilesX = std::int16_t(GetU16(d, 130)), p.sceneTilesY = std::int16_t(GetU16(d, 132));
    p.sceneDepth = std::int16_t(GetU16(d, 134));
    p.hotspotWidth = GetU32(d, 136), p.hotspotHeight = GetU32(d, 140);
    p.hotspotTilesX = std::int16_t(GetU16(d, 146)), p.hotspotTilesY = std::int16_t(GetU16(d, 148));
    p.hotspotDepth = std::int16_t(GetU16(d, 150));
    if (!p.scene.exists)
      Problem(where + ": its description names scene track ID " + std::to_string(p.scene.id) +
              ", which the movie does not have");
    // A hotspot track is optional, so ID 0 is no problem here, while a scene track is required
    // above whatever its ID.
    if (p.hotspot.id && !p.hotspot.exists)
      Problem(where + ": its description names hotspot track ID " + std::to_string(p.hotspot.id) +
              ", which the movie does not have");
    r_.panorama = p;
  }

  void ReadNode(lumora::Media media, std::int32_t number, const std::string& track) {
    PanoramaV1Node node;
    lumora::TimeValue duration = 0;
    // The sample is fetched by media time further down, so its number has to be turned into a time
    // first.
    host::MediaSampleNumberToTime(media, number, &node.time, &duration);
    const std::string where = track + " sample " + std::to_string(number);
    lumora::Handle h = host::NewHandleBlock(0);
    if (!h) return Problem(where + ": out of memory");
    std::int32_t size = 0, count = 0;
    const std::int32_t err = host::ReadMediaSample(media, h, kMaxSample, &size, node.time, nullptr,
                                                   nullptr, nullptr, nullptr, 1, &count, nullptr);
    const Bytes s = err == 0 ? HandleBytes(h) : Bytes{};
    host::DisposeHandleBlock(h);
    if (err != 0) {
      Problem(where + ": the sample cannot be read: " + DescribeResult(err));
      // A node that cannot be read is still listed, with its time but no header or entries, so the
      // output shows that the sample is there.
      r_.nodes.push_back(node);
      return;
    }
    node.sampleSize = std::int32_t(s.size());
    ReadEntries(s, where, &node);
    r_.nodes.push_back(node);
  }

  // Walks the entries from the start, each {size, type, data}, stopping at
  // the first whose size cannot be right.
  void ReadEntries(const Bytes& s, const std::string& where, PanoramaV1Node* node) {
    std::size_t at = 0;
    while (at < s.size()) {
      const std::string entryWhere = where + ", entry at byte " + std::to_string(at);
      if (s.size() - at < 8)
        return Problem(entryWhere + ": " + std::to_string(s.size() - at) +
                       " bytes are left, too few for an entry header");
      // The stored order is size, then type, while SampleEntry takes type, offset, size.
      SampleEntry e{GetU32(s, at + 4), std::uint32_t(at), GetU32(s, at)};
      // Refusing sizes below 8 also guarantees that the walk moves forward; a size of 0 would loop
      // forever.
      if (e.size < 8)
        return Problem(entryWhere + " (" + Quoted(e.type) + "): its size " +
                       std::to_string(e.size) + " is less than its 8-byte header");
      // Comparing with the bytes left avoids the sum at + e.size, which must not pass the end when
      // the data is copied below.
      if (e.size > s.size() - at)
        return Problem(entryWhere + " (" + Quoted(e.type) + ") claims " + std::to_string(e.size) +
                       " bytes, but the sample has " + std::to_string(s.size() - at) + " left");
      // Recorded only after the checks, so entries found before a damaged one are kept and the
      // damaged one is left out.
      node->entries.push_back(e);
      const Bytes data(s.begin() + std::ptrdiff_t(at), s.begin() + std::ptrdiff_t(at + e.size));
      // Only the first entry can be the header. The slice keeps its 8-byte entry header, so
      // offsets in ReadHeader and ReadHotspots count from the start of the entry, not of its data.
      if (at == 0) ReadHeader(data, where, node);
      if (e.type == FourCharCode("pHot")) ReadHotspots(data, entryWhere, node);
      if (e.type == FourCharCode("lrpc") && !node->previewSize) node->previewSize = e.size - 8;
      at += e.size;
    }
  }

  void ReadHeader(const Bytes& h, const std::string& where, PanoramaV1Node* node) {
    if (GetU32(h, 4) != FourCharCode("pHdr"))
      return Problem(where + ": the first entry is " + Quoted(GetU32(h, 4)) +
                     ", not the 'pHdr' header");
    if (h.size() < kHeaderSize)
      return Problem(where + ": the 'pHdr' header holds " + std::to_string(h.size()) +
                     " bytes, not 64");
    PanoramaV1Header p;
    p.nodeId = GetU32(h, 8);
    p.defaultPan = FixedAt(h, 12), p.defaultTilt = FixedAt(h, 16);
    p.defaultFieldOfView = FixedAt(h, 20);
    p.minPan = FixedAt(h, 24), p.minTilt = FixedAt(h, 28), p.minFieldOfView = FixedAt(h, 32);
    p.maxPan = FixedAt(h, 36), p.maxTilt = FixedAt(h, 40), p.maxFieldOfView = FixedAt(h, 44);
    p.nameOffset = GetU32(h, 56), p.commentOffset = GetU32(h, 60);
    node->header = p;
  }

  void ReadHotspots(const Bytes& t, const std::string& where, PanoramaV1Node* node) {
    if (t.size() < kHotspotTableHeader)
      return Problem(where + ": the 'pHot' table holds " + std::to_string(t.size()) +
                     " bytes, too few for its count");
    const std::size_t listed = GetU16(t, 10);
    // Whole records that fit, whatever the count says: a 124-byte table holds (124 - 12) / 56 = 2.
    // If it lists 3, a problem is added and two are read.
    const std::size_t fit = (t.size() - kHotspotTableHeader) / kHotspotRecord;
    if (listed > fit)
      Problem(where + ": the 'pHot' table lists " + std::to_string(listed) + " hotspots, but its " +
              std::to_string(t.size()) + " bytes hold " + std::to_string(fit));
    for (std::size_t i = 0; i < std::min(listed, fit); ++i) {
      const std::size_t at = kHotspotTableHeader + i * kHotspotRecord;
      // The ID opens the record and the type follows at byte 4; the second record starts at 12 +
      // 56 = 68.
      node->hotspots.push_back({GetU16(t, at), GetU32(t, at + 4)});
    }
  }

  // Expects the full 48 bytes, which ReadObject checks before calling. Bytes 6 and 7 are not read,
  // and the end tilt is stored before the start tilt.
  static ObjectV1Navigation DecodeNavigation(const Bytes& b) {
    ObjectV1Navigation n;
    n.version = GetU16(b, 0), n.columns = GetU16(b, 2), n.rows = GetU16(b, 4);
    n.framesPerView = GetU16(b, 8), n.frameDuration = GetU16(b, 10);
    n.movieType = GetU16(b, 12), n.loopTicks = GetU16(b, 14);
    n.fieldOfView = FixedAt(b, 16), n.startPan = FixedAt(b, 20), n.endPan = FixedAt(b, 24);
    n.endTilt = FixedAt(b, 28), n.startTilt = FixedAt(b, 32);
    n.initialPan = FixedAt(b, 36), n.initialTilt = FixedAt(b, 40);
    return n;
  }

  lumora::Movie movie_;
  FirstGenerationReport& r_;
  std::vector<std::string>& problems_;
};

}  // namespace

// Adds to what the caller passes in and clears nothing. For a kind that is neither a
// first-generation panorama nor an object, only the controller type is read.
void DescribeFirstGeneration(lumora::Movie movie, lumora::OSType kind,
                             FirstGenerationReport* report, std::vector<std::string>* problems) {
  FirstGenerationReader reader(movie, report, problems);
  reader.ReadControllerType();
  if (kind == kPanoramaV1 || kind == kMultiNodeV1)
    reader.ReadPanorama();
  else if (kind == kObjectV1)
    reader.ReadObject();
}

}  // namespace app::vrinfo
