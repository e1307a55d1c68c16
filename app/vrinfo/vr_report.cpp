// The VR section of `vrexport info`, as text and as JSON members.
#include <cstdio>
#include <string>

#include "json_text.h"
#include "vrinfo/movie_kind.h"
#include "vrinfo/vr_structure.h"

namespace app::vrinfo {
namespace {

// "%g" keeps six significant digits and drops trailing zeros, so 360.0 becomes "360" and
// 12.3456789 becomes "12.3457". The longest result, with sign and exponent, fits well within the
// 32 bytes.
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// For the text report only; JSON output goes through JsonCode, because single quotes are no JSON
// string.
std::string Quoted(lumora::OSType t) {
  return "'" + FourCharText(t) + "'";
}

// A trackId of 0 stands for a link that leads to no track. For trackId 3 with one sample and what
// "image" this gives "image track 3 (1 sample)".
std::string TrackText(const TrackLink& t, const char* what) {
  if (!t.trackId) return std::string(what) + " track missing";
  return std::string(what) + " track " + std::to_string(t.trackId) + " (" +
         std::to_string(t.sampleCount) + " sample" + (t.sampleCount == 1 ? "" : "s") + ")";
}

// The JSON counterpart of TrackText: a trackId of 0 becomes a bare null instead of an object, so a
// reader tests one value.
std::string JsonTrack(const TrackLink& t) {
  return t.trackId ? "{\"track\": " + std::to_string(t.trackId) +
                         ", \"samples\": " + std::to_string(t.sampleCount) + "}"
                   : "null";
}

// A code can hold a quote or a backslash, so it passes through JsonString rather than being
// wrapped in quotes by hand.
std::string JsonCode(lumora::OSType t) {
  return JsonString(FourCharText(t));
}

}  // namespace

// Prints line by line to standard output: kind, world track, then each node with its panorama,
// object and hotspots, and the problems last. A kind of 0 ends the report after one line, without
// the problems.
void PrintVrText(const VrReport& r) {
  if (!r.kind) {
    std::printf("VR: not a VR movie\n");
    return;
  }
  std::printf("VR movie kind %s (%s)\n", Quoted(r.kind).c_str(), KindMeaning(r.kind).c_str());
  // The first-generation printer receives the problems and lists them itself, so returning here
  // keeps the loop at the end from printing them twice.
  if (!r.secondGeneration) return PrintFirstGenerationText(r.firstGeneration, r.problems);
  if (r.worldTrackId) {
    std::printf("  world track %d", r.worldTrackId);
    // The world track can be present without a readable record; the default node is then left out
    // while the node list still follows.
    if (r.world) std::printf(", default node %u", r.world->defaultNodeId);
    std::string nodes;
    // The right side is built before it is appended, so nodes.empty() is true only for the first
    // entry. Two nodes give "1 'aaaa', 2 'bbbb'".
    for (const auto& [id, type] : r.worldNodes)
      nodes += (nodes.empty() ? "" : ", ") + std::to_string(id) + " " + Quoted(type);
    std::printf(", nodes %s\n", nodes.empty() ? "none" : nodes.c_str());
  }
  for (const NodeReport& n : r.nodes) {
    // The strings behind these c_str() calls are temporaries that live until the end of the
    // statement. Storing such a pointer in a variable first would leave it dangling.
    std::printf("  node %u %s (node track %d, time %d)\n", n.id, Quoted(n.type).c_str(),
                n.nodeTrackId, n.time);
    if (const auto& p = n.panorama) {
      const vr::PanoramaRecord& d = p->record;
      std::printf("    panorama %s, image %ux%u in %ux%u tiles, %s\n", Quoted(p->type).c_str(),
                  d.imageWidth, d.imageHeight, d.imageTilesX, d.imageTilesY,
                  TrackText(p->image, "image").c_str());
      std::printf("    pan %s .. %s, tilt %s .. %s, field of view %s .. %s\n",
                  Num(d.minPan).c_str(), Num(d.maxPan).c_str(), Num(d.minTilt).c_str(),
                  Num(d.maxTilt).c_str(), Num(d.minFieldOfView).c_str(),
                  Num(d.maxFieldOfView).c_str());
      std::printf("    default view: pan %s, tilt %s, field of view %s\n",
                  Num(d.defaultPan).c_str(), Num(d.defaultTilt).c_str(),
                  Num(d.defaultFieldOfView).c_str());
      // The test is on the record's reference, not on the track found: a nonzero reference that
      // leads to no track still prints "hotspot track missing", while a reference of 0 prints
      // nothing.
      if (d.hotspotTrackRef)
        std::printf("    %s, hotspot image %ux%u in %ux%u tiles\n",
                    TrackText(p->hotspot, "hotspot").c_str(), d.hotspotWidth, d.hotspotHeight,
                    d.hotspotTilesX, d.hotspotTilesY);
      if (p->hasPreview) std::printf("    %s\n", TrackText(p->preview, "preview").c_str());
      if (p->faceTableValues) std::printf("    cube face table: %d values\n", p->faceTableValues);
    }
    if (const auto& o = n.object) {
      const vr::ObjectRecord& d = o->record;
      std::printf(
          "    object %u columns x %u rows, %u view state%s (default %u), view duration %u, %s\n",
          d.columns, d.rows, d.viewStateCount, d.viewStateCount == 1 ? "" : "s", d.defaultViewState,
          d.viewDuration, TrackText(o->image, "image").c_str());
      // Tests whether a count is present, not its value, so a count of 0 is printed too. The cast
      // gives printf exactly the type that %llu requires.
      if (o->imageViews)
        std::printf("    the image track's duration holds %llu view%s\n",
                    static_cast<unsigned long long>(*o->imageViews),
                    *o->imageViews == 1 ? "" : "s");
      std::printf("    pan %s .. %s, tilt %s .. %s, default view: pan %s, tilt %s\n",
                  Num(d.minPan).c_str(), Num(d.maxPan).c_str(), Num(d.minTilt).c_str(),
                  Num(d.maxTilt).c_str(), Num(d.defaultPan).c_str(), Num(d.defaultTilt).c_str());
      if (o->hasHotspotTrack) std::printf("    %s\n", TrackText(o->hotspot, "hotspot").c_str());
    }
    for (const HotspotReport& h : n.hotspots) {
      std::printf("    hotspot %u %s", h.id, Quoted(h.type).c_str());
      // Presence decides here as well, so a target node numbered 0 would still be shown.
      if (h.targetNode) std::printf(" to node %u", *h.targetNode);
      // The URL is an argument and never the format, so percent escapes such as "%20" come out
      // unchanged.
      if (h.url) std::printf(" %s", h.url->c_str());
      std::printf("\n");
    }
  }
  for (const std::string& p : r.problems) std::printf("  problem: %s\n", p.c_str());
}

// Continues a JSON object the caller has opened: the output starts with a comma, so a member must
// already stand before it, and the object's closing brace is left to the caller. For a kind of 0
// that is not second generation, "kind": null is all that is written.
void PrintVrJsonMembers(const VrReport& r) {
  std::printf(",\n  \"kind\": %s", r.kind ? JsonCode(r.kind).c_str() : "null");
  if (!r.secondGeneration) {
    if (r.kind) PrintFirstGenerationJsonMembers(r.firstGeneration, r.problems);
    return;
  }
  // Opens "vr" and its first array; both stay open across the following calls. Without a world
  // track "worldTrack" is 0, not null, whereas a missing world record makes "defaultNode" null.
  std::printf(",\n  \"vr\": {\"worldTrack\": %d, \"defaultNode\": %s, \"worldNodes\": [",
              r.worldTrackId, r.world ? std::to_string(r.world->defaultNodeId).c_str() : "null");
  for (std::size_t i = 0; i < r.worldNodes.size(); ++i)
    std::printf("%s{\"id\": %u, \"type\": %s}", i ? ", " : "", r.worldNodes[i].first,
                JsonCode(r.worldNodes[i].second).c_str());
  std::printf("],\n    \"nodes\": [");
  for (std::size_t i = 0; i < r.nodes.size(); ++i) {
    const NodeReport& n = r.nodes[i];
    // Leaves the node's object open so that the optional "panorama" and "object" members, each
    // starting with its own comma, can follow.
    std::printf("%s\n      {\"id\": %u, \"type\": %s, \"nodeTrack\": %d, \"time\": %d",
                i ? "," : "", n.id, JsonCode(n.type).c_str(), n.nodeTrackId, n.time);
    if (const auto& p = n.panorama) {
      const vr::PanoramaRecord& d = p->record;
      // Placeholders and arguments pair up by position alone, so a new key needs its argument at
      // the same place in the list. "hotspotTrack" is null both when the record has no reference
      // and when the referenced track is missing; the text report tells these apart.
      std::printf(
          ",\n       \"panorama\": {\"type\": %s, \"imageWidth\": %u, \"imageHeight\": %u, "
          "\"tilesX\": %u, \"tilesY\": %u, \"minPan\": %s, \"maxPan\": %s, \"minTilt\": %s, "
          "\"maxTilt\": %s, \"minFieldOfView\": %s, \"maxFieldOfView\": %s, \"defaultPan\": %s, "
          "\"defaultTilt\": %s, \"defaultFieldOfView\": %s, \"imageTrack\": %s, "
          "\"hotspotTrack\": %s, \"hotspotWidth\": %u, \"hotspotHeight\": %u, "
          "\"hotspotTilesX\": %u, \"hotspotTilesY\": %u, \"previewTrack\": %s, "
          "\"faceTableValues\": %d}",
          JsonCode(p->type).c_str(), d.imageWidth, d.imageHeight, d.imageTilesX, d.imageTilesY,
          Num(d.minPan).c_str(), Num(d.maxPan).c_str(), Num(d.minTilt).c_str(),
          Num(d.maxTilt).c_str(), Num(d.minFieldOfView).c_str(), Num(d.maxFieldOfView).c_str(),
          Num(d.defaultPan).c_str(), Num(d.defaultTilt).c_str(), Num(d.defaultFieldOfView).c_str(),
          JsonTrack(p->image).c_str(), d.hotspotTrackRef ? JsonTrack(p->hotspot).c_str() : "null",
          d.hotspotWidth, d.hotspotHeight, d.hotspotTilesX, d.hotspotTilesY,
          p->hasPreview ? JsonTrack(p->preview).c_str() : "null", p->faceTableValues);
    }
    if (const auto& o = n.object) {
      const vr::ObjectRecord& d = o->record;
      // Here "imageViews" and "hotspotTrack" are always written, as null when absent, while the
      // text report drops their lines.
      std::printf(
          ",\n       \"object\": {\"columns\": %u, \"rows\": %u, \"viewStates\": %u, "
          "\"defaultViewState\": %u, \"viewDuration\": %u, \"minPan\": %s, \"maxPan\": %s, "
          "\"minTilt\": %s, \"maxTilt\": %s, \"defaultPan\": %s, \"defaultTilt\": %s, "
          "\"imageTrack\": %s, \"imageViews\": %s, \"hotspotTrack\": %s}",
          d.columns, d.rows, d.viewStateCount, d.defaultViewState, d.viewDuration,
          Num(d.minPan).c_str(), Num(d.maxPan).c_str(), Num(d.minTilt).c_str(),
          Num(d.maxTilt).c_str(), Num(d.defaultPan).c_str(), Num(d.defaultTilt).c_str(),
          JsonTrack(o->image).c_str(),
          o->imageViews ? std::to_string(*o->imageViews).c_str() : "null",
          o->hasHotspotTrack ? JsonTrack(o->hotspot).c_str() : "null");
    }
    // Written even for a node without hotspots, giving an empty array, so the closing "]}" below
    // fits every node.
    std::printf(",\n       \"hotspots\": [");
    for (std::size_t j = 0; j < n.hotspots.size(); ++j) {
      const HotspotReport& h = n.hotspots[j];
      std::printf("%s{\"id\": %u, \"type\": %s", j ? ", " : "", h.id, JsonCode(h.type).c_str());
      // Unlike the track members, "target" and "url" are left out entirely when absent, not set to
      // null.
      if (h.targetNode) std::printf(", \"target\": %u", *h.targetNode);
      if (h.url) std::printf(", \"url\": %s", JsonString(*h.url).c_str());
      std::printf("}");
    }
    std::printf("]}");
  }
  // Closes "nodes": with no nodes the bracket follows directly as "[]", otherwise it goes on a
  // line of its own.
  std::printf("%s],\n    \"problems\": [", r.nodes.empty() ? "" : "\n    ");
  for (std::size_t i = 0; i < r.problems.size(); ++i)
    std::printf("%s%s", i ? ", " : "", JsonString(r.problems[i]).c_str());
  // Ends the "problems" array and the "vr" object, not the caller's object around them.
  std::printf("]}");
}

}  // namespace app::vrinfo
