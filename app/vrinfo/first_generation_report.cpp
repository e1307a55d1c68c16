// The first-generation part of `vrexport info`, as text and as JSON members.
#include <cstdio>
#include <string>

#include "json_text.h"
#include "vrinfo/first_generation_info.h"

namespace app::vrinfo {
namespace {

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Quoted(lumora::OSType t) {
  return "'" + FourCharText(t) + "'";
}

// JsonString supplies the surrounding quotes, so the formats below leave %s bare where a code
// goes.
std::string JsonCode(lumora::OSType t) {
  return JsonString(FourCharText(t));
}

// Gives "scene track 3 (1 sample)", or "scene track 7 missing" when the movie has no such track.
std::string TrackText(const NamedTrack& t, const char* what) {
  if (!t.exists) return std::string(what) + " track " + std::to_string(t.id) + " missing";
  return std::string(what) + " track " + std::to_string(t.id) + " (" + std::to_string(t.samples) +
         " sample" + (t.samples == 1 ? "" : "s") + ")";
}

std::string JsonTrack(const NamedTrack& t) {
  return "{\"track\": " + std::to_string(t.id) + ", \"exists\": " + (t.exists ? "true" : "false") +
         ", \"samples\": " + std::to_string(t.samples) + "}";
}

void PrintPanoramaText(const PanoramaV1Description& p) {
  std::printf("  panorama track %d, %s\n", p.panoramaTrackId, TrackText(p.scene, "scene").c_str());
  std::printf("    scene %ux%u (stored turned) in %dx%d tiles, %u frames, depth %d\n", p.sceneWidth,
              p.sceneHeight, p.sceneTilesX, p.sceneTilesY, p.sceneFrames, p.sceneDepth);
  // Tilt is printed from bottom to top so that each range runs from its low to its high end, as
  // the JSON members do.
  std::printf("    pan %s .. %s, tilt %s .. %s, field of view %s .. %s\n", Num(p.startPan).c_str(),
              Num(p.endPan).c_str(), Num(p.bottomTilt).c_str(), Num(p.topTilt).c_str(),
              Num(p.minFieldOfView).c_str(), Num(p.maxFieldOfView).c_str());
  // Tests the ID, not whether the track exists: a track that is named but absent prints as
  // missing, and only ID 0 prints as no hotspot track.
  if (p.hotspot.id)
    std::printf("    %s, hotspot image %ux%u in %dx%d tiles\n",
                TrackText(p.hotspot, "hotspot").c_str(), p.hotspotWidth, p.hotspotHeight,
                p.hotspotTilesX, p.hotspotTilesY);
  else
    std::printf("    no hotspot track\n");
}

void PrintNodeText(const PanoramaV1Node& n) {
  // The node ID is part of the header, so without one the time and size are what identify the
  // node.
  if (const auto& h = n.header) {
    std::printf("  node %u (time %d, %d bytes)\n", h->nodeId, n.time, n.sampleSize);
    std::printf("    default view: pan %s, tilt %s, field of view %s\n", Num(h->defaultPan).c_str(),
                Num(h->defaultTilt).c_str(), Num(h->defaultFieldOfView).c_str());
    std::printf("    pan %s .. %s, tilt %s .. %s, field of view %s .. %s\n", Num(h->minPan).c_str(),
                Num(h->maxPan).c_str(), Num(h->minTilt).c_str(), Num(h->maxTilt).c_str(),
                Num(h->minFieldOfView).c_str(), Num(h->maxFieldOfView).c_str());
  } else {
    std::printf("  node without a header (time %d, %d bytes)\n", n.time, n.sampleSize);
  }
  // Builds a list such as "'pHdr' 64, 'pHot' 68". These sizes include each entry's 8-byte header;
  // 68 is a table with one hotspot, 12 + 56.
  std::string entries;
  for (const SampleEntry& e : n.entries)
    entries += (entries.empty() ? "" : ", ") + Quoted(e.type) + " " + std::to_string(e.size);
  std::printf("    entries: %s\n", entries.empty() ? "none" : entries.c_str());
  for (const PanoramaV1Hotspot& h : n.hotspots)
    std::printf("    hotspot %u %s\n", h.id, Quoted(h.type).c_str());
  // Unlike the entry sizes above, this one leaves out the 8-byte header: an 'lrpc' entry of 1008
  // shows a picture of 1000 bytes.
  if (n.previewSize) std::printf("    preview 'lrpc': picture of %u bytes\n", *n.previewSize);
}

// The navigation record and the view track are printed independently, since either can be missing.
// What is missing shows up among the problem lines instead.
void PrintObjectText(const ObjectV1Report& o) {
  if (const auto& n = o.navigation) {
    std::printf(
        "  object %u columns x %u rows, %u frame%s per view of duration %u, field of view %s\n",
        n->columns, n->rows, n->framesPerView, n->framesPerView == 1 ? "" : "s", n->frameDuration,
        Num(n->fieldOfView).c_str());
    std::printf("    pan %s .. %s, tilt %s .. %s, default view: pan %s, tilt %s\n",
                Num(n->startPan).c_str(), Num(n->endPan).c_str(), Num(n->startTilt).c_str(),
                Num(n->endTilt).c_str(), Num(n->initialPan).c_str(), Num(n->initialTilt).c_str());
  }
  if (o.viewTrackId) std::printf("  view track %d (%d frames)\n", o.viewTrackId, o.viewFrames);
}

// Starts with a comma because the controller type member always precedes it. Start and end pan
// become minPan and maxPan, and bottom and top tilt become minTilt and maxTilt, to match the names
// in the node headers.
void PrintPanoramaJson(const PanoramaV1Description& p) {
  std::printf(
      ",\n    \"panorama\": {\"track\": %d, \"sceneTrack\": %s, \"hotspotTrack\": %s, "
      "\"lowResSceneTrack\": %u, \"minPan\": %s, \"maxPan\": %s, \"minTilt\": %s, \"maxTilt\": %s, "
      "\"minFieldOfView\": %s, \"maxFieldOfView\": %s, \"sceneWidth\": %u, \"sceneHeight\": %u, "
      "\"sceneFrames\": %u, \"sceneTilesX\": %d, \"sceneTilesY\": %d, \"sceneDepth\": %d, "
      "\"hotspotWidth\": %u, \"hotspotHeight\": %u, \"hotspotTilesX\": %d, \"hotspotTilesY\": %d, "
      "\"hotspotDepth\": %d}",
      p.panoramaTrackId, JsonTrack(p.scene).c_str(),
      p.hotspot.id ? JsonTrack(p.hotspot).c_str() : "null", p.lowResSceneTrackId,
      Num(p.startPan).c_str(), Num(p.endPan).c_str(), Num(p.bottomTilt).c_str(),
      Num(p.topTilt).c_str(), Num(p.minFieldOfView).c_str(), Num(p.maxFieldOfView).c_str(),
      p.sceneWidth, p.sceneHeight, p.sceneFrames, p.sceneTilesX, p.sceneTilesY, p.sceneDepth,
      p.hotspotWidth, p.hotspotHeight, p.hotspotTilesX, p.hotspotTilesY, p.hotspotDepth);
}

// Writes one element of the nodes array without a separator; the caller puts the commas and line
// breaks between elements. Without a header, both "id" and "header" are null, so the members stay
// the same for every node.
void PrintNodeJson(const PanoramaV1Node& n) {
  std::printf("{\"id\": %s, \"time\": %d, \"sampleSize\": %d, \"header\": ",
              n.header ? std::to_string(n.header->nodeId).c_str() : "null", n.time, n.sampleSize);
  if (const auto& h = n.header)
    std::printf(
        "{\"defaultPan\": %s, \"defaultTilt\": %s, \"defaultFieldOfView\": %s, \"minPan\": %s, "
        "\"maxPan\": %s, \"minTilt\": %s, \"maxTilt\": %s, \"minFieldOfView\": %s, "
        "\"maxFieldOfView\": %s, \"nameOffset\": %u, \"commentOffset\": %u}",
        Num(h->defaultPan).c_str(), Num(h->defaultTilt).c_str(), Num(h->defaultFieldOfView).c_str(),
        Num(h->minPan).c_str(), Num(h->maxPan).c_str(), Num(h->minTilt).c_str(),
        Num(h->maxTilt).c_str(), Num(h->minFieldOfView).c_str(), Num(h->maxFieldOfView).c_str(),
        h->nameOffset, h->commentOffset);
  else
    std::printf("null");
  std::printf(",\n       \"entries\": [");
  // The separator goes before each element but the first, so an empty list comes out as a valid
  // [].
  for (std::size_t i = 0; i < n.entries.size(); ++i)
    std::printf("%s{\"type\": %s, \"offset\": %u, \"size\": %u}", i ? ", " : "",
                JsonCode(n.entries[i].type).c_str(), n.entries[i].offset, n.entries[i].size);
  std::printf("],\n       \"hotspots\": [");
  for (std::size_t i = 0; i < n.hotspots.size(); ++i)
    std::printf("%s{\"id\": %u, \"type\": %s}", i ? ", " : "", n.hotspots[i].id,
                JsonCode(n.hotspots[i].type).c_str());
  // The temporary string lives until the printf call is complete, so its c_str() stays valid while
  // it is printed.
  std::printf(
      "], \"preview\": %s}",
      n.previewSize ? ("{\"size\": " + std::to_string(*n.previewSize) + "}").c_str() : "null");
}

// Missing parts are written as null rather than left out, so both members are present in each
// object.
void PrintObjectJson(const ObjectV1Report& o) {
  std::printf(",\n    \"object\": {\"navigation\": ");
  if (const auto& n = o.navigation)
    std::printf(
        "{\"version\": %u, \"columns\": %u, \"rows\": %u, \"framesPerView\": %u, "
        "\"frameDuration\": %u, \"movieType\": %u, \"loopTicks\": %u, \"fieldOfView\": %s, "
        "\"minPan\": %s, \"maxPan\": %s, \"minTilt\": %s, \"maxTilt\": %s, \"defaultPan\": %s, "
        "\"defaultTilt\": %s}",
        n->version, n->columns, n->rows, n->framesPerView, n->frameDuration, n->movieType,
        n->loopTicks, Num(n->fieldOfView).c_str(), Num(n->startPan).c_str(), Num(n->endPan).c_str(),
        Num(n->startTilt).c_str(), Num(n->endTilt).c_str(), Num(n->initialPan).c_str(),
        Num(n->initialTilt).c_str());
  else
    std::printf("null");
  // This branch closes two braces, the view track's and the object's; the null branch has only the
  // object's to close.
  if (o.viewTrackId)
    std::printf(", \"viewTrack\": {\"track\": %d, \"frames\": %d}}", o.viewTrackId, o.viewFrames);
  else
    std::printf(", \"viewTrack\": null}");
}

}  // namespace

// Prints just the parts that were filled in, so a damaged movie still shows what could be read.
// Problems come last, after the data they refer to.
void PrintFirstGenerationText(const FirstGenerationReport& r,
                              const std::vector<std::string>& problems) {
  if (r.controllerType) std::printf("  controller type %s\n", Quoted(*r.controllerType).c_str());
  if (r.panorama) PrintPanoramaText(*r.panorama);
  for (const PanoramaV1Node& n : r.nodes) PrintNodeText(n);
  if (r.object) PrintObjectText(*r.object);
  for (const std::string& p : problems) std::printf("  problem: %s\n", p.c_str());
}

// Writes the "vr" member with its leading comma, so the caller must already have written a member
// and must close the outer object itself. The parts between follow a fixed order, each bringing
// its own comma.
void PrintFirstGenerationJsonMembers(const FirstGenerationReport& r,
                                     const std::vector<std::string>& problems) {
  std::printf(",\n  \"vr\": {\"generation\": 1, \"controllerType\": %s",
              r.controllerType ? JsonCode(*r.controllerType).c_str() : "null");
  if (r.panorama) PrintPanoramaJson(*r.panorama);
  // A panorama without samples gets an empty array, and nodes are listed even if the description
  // could not be decoded. An object movie has no "nodes" member at all.
  if (r.panorama || !r.nodes.empty()) {
    std::printf(",\n    \"nodes\": [");
    for (std::size_t i = 0; i < r.nodes.size(); ++i) {
      std::printf("%s\n      ", i ? "," : "");
      PrintNodeJson(r.nodes[i]);
    }
    // An empty array closes on the same line as []; otherwise the bracket goes on a line of its
    // own.
    std::printf("%s]", r.nodes.empty() ? "" : "\n    ");
  }
  if (r.object) PrintObjectJson(*r.object);
  std::printf(",\n    \"problems\": [");
  for (std::size_t i = 0; i < problems.size(); ++i)
    std::printf("%s%s", i ? ", " : "", JsonString(problems[i]).c_str());
  std::printf("]}");
}

}  // namespace app::vrinfo
