// vrexport info: what a movie file holds: its tracks (ID, media type,
// enabled state, size, time scale, duration, sample count, codec types,
// references) and its user data, as text or as JSON for scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "json_text.h"
#include "messages.h"
#include "movie_info/movie_summary.h"
#include "vrinfo/vr_structure.h"

namespace app {
namespace {

std::string Seconds(std::int32_t value, std::int32_t scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", scale > 0 ? double(value) / scale : 0.0);
  return text;
}

// %g drops trailing zeros, so a width of 320.0 prints as 320 and 0.5 stays 0.5. It keeps six
// significant digits, and the result serves both the text and the JSON, where it stands unquoted
// as a number.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The string built so far doubles as the first-entry test, so separators fall between codecs and
// not before the first. A track without codecs yields "-", which keeps the printed line from
// ending in nothing.
std::string CodecList(const std::vector<lumora::OSType>& codecs) {
  std::string s;
  for (lumora::OSType c : codecs) s += (s.empty() ? "" : ", ") + FourCharText(c);
  return s.empty() ? "-" : s;
}

// Movie-wide lines come first, then one block per track with its details indented below it. Every
// line ends with a newline, so the VR text that Run prints next starts on a fresh line.
void PrintText(const MovieSummary& m) {
  std::printf("%s\n", m.path.c_str());
  std::string atoms;
  for (const TopLevelAtom& a : m.layout.atoms)
    atoms += (atoms.empty() ? "" : " ") + FourCharText(a.type);
  std::printf(
      "  atoms %s%s; %s\n", atoms.c_str(),
      m.layout.complete ? "" : " (then bytes that are no atom)",
      m.layout.MovieFirst() ? "movie atom first (fast start)" : "movie atom after the media");
  std::printf("  time scale %d, duration %d (%s), %zu track%s\n", m.timeScale, m.duration,
              Seconds(m.duration, m.timeScale).c_str(), m.tracks.size(),
              m.tracks.size() == 1 ? "" : "s");
  for (const UserDataSummary& u : m.userData)
    std::printf("  user data '%s': %d item%s, first %d bytes\n", FourCharText(u.type).c_str(),
                u.count, u.count == 1 ? "" : "s", u.firstSize);
  for (const TrackSummary& t : m.tracks) {
    std::printf("track %d: '%s', %s, %sx%s, layer %d\n", t.id, FourCharText(t.mediaType).c_str(),
                t.enabled ? "enabled" : "disabled", Number(t.width).c_str(),
                Number(t.height).c_str(), t.layer);
    std::printf("  media time scale %d, duration %d (%s), %d sample%s, codecs %s\n", t.timeScale,
                t.duration, Seconds(t.duration, t.timeScale).c_str(), t.sampleCount,
                t.sampleCount == 1 ? "" : "s", CodecList(t.codecs).c_str());
    // The track's duration counts in the movie's time scale, while the media duration above counts
    // in the media's own. With a movie scale of 600 and a media scale of 30, ten seconds are 6000
    // here and 300 there.
    std::printf("  track duration %d (%s)\n", t.trackDuration,
                Seconds(t.trackDuration, m.timeScale).c_str());
    for (const ReferenceSummary& r : t.references) {
      std::string ids;
      // The missing flags run parallel to the track IDs, so one index reads both and the two lists
      // must have the same length. IDs 3 and 7 with 7 missing give "3, 7 (missing)".
      for (std::size_t i = 0; i < r.trackIds.size(); ++i)
        ids += (i ? ", " : "") + std::to_string(r.trackIds[i]) + (r.missing[i] ? " (missing)" : "");
      std::printf("  references '%s': %s\n", FourCharText(r.type).c_str(), ids.c_str());
    }
    for (lumora::OSType u : t.userDataTypes)
      std::printf("  user data '%s'\n", FourCharText(u).c_str());
    for (const DataRefSummary& d : t.dataRefs) {
      // A reference to the movie file itself is settled by the flag alone, without a look at its
      // type or target. For the others an empty target is shown as unresolved.
      if (d.self)
        std::printf("  data in this file\n");
      else
        std::printf("  data '%s' %s\n", FourCharText(d.type).c_str(),
                    d.target.empty() ? "(unresolved)" : d.target.c_str());
    }
  }
}

// Builds a complete JSON array, "[]" when there are no codes, that can be placed straight into a
// larger format string. The quotes around each code come from JsonString, so none are added here.
std::string CodeArray(const std::vector<lumora::OSType>& codes) {
  std::string s = "[";
  for (std::size_t i = 0; i < codes.size(); ++i)
    s += (i ? ", " : "") + JsonString(FourCharText(codes[i]));
  return s + "]";
}

// Leaves the top-level object open: the output stops after the tracks array with no comma, newline
// or closing brace. Run must follow it with the VR members and then the brace, or the output is
// not valid JSON.
void PrintJson(const MovieSummary& m) {
  std::printf("{\n  \"file\": %s,\n  \"timeScale\": %d,\n  \"duration\": %d,\n",
              JsonString(m.path).c_str(), m.timeScale, m.duration);
  std::printf("  \"fastStart\": %s,\n  \"atoms\": [", m.layout.MovieFirst() ? "true" : "false");
  for (std::size_t i = 0; i < m.layout.atoms.size(); ++i) {
    const TopLevelAtom& a = m.layout.atoms[i];
    // The casts make the arguments match %llu whatever integer type the offset and size fields
    // have.
    std::printf("%s{\"type\": %s, \"offset\": %llu, \"size\": %llu}", i ? ", " : "",
                JsonString(FourCharText(a.type)).c_str(), static_cast<unsigned long long>(a.offset),
                static_cast<unsigned long long>(a.size));
  }
  std::printf("],\n  \"userData\": [");
  for (std::size_t i = 0; i < m.userData.size(); ++i) {
    const UserDataSummary& u = m.userData[i];
    // The size is that of the first item of this type, not the sum over all counted items.
    std::printf("%s{\"type\": %s, \"count\": %d, \"size\": %d}", i ? ", " : "",
                JsonString(FourCharText(u.type)).c_str(), u.count, u.firstSize);
  }
  std::printf("],\n  \"tracks\": [");
  for (std::size_t i = 0; i < m.tracks.size(); ++i) {
    const TrackSummary& t = m.tracks[i];
    // This call ends inside the "references" array, which the print after the reference loop
    // closes. The comma that separates two tracks is written at the start of the later one, so the
    // last track has none after it.
    std::printf(
        "%s\n    {\"id\": %d, \"mediaType\": %s, \"enabled\": %s, \"width\": %s, \"height\": %s, "
        "\"layer\": %d, \"timeScale\": %d, \"duration\": %d, \"trackDuration\": %d, "
        "\"sampleCount\": %d, \"codecs\": %s, \"userData\": %s, \"references\": [",
        i ? "," : "", t.id, JsonString(FourCharText(t.mediaType)).c_str(),
        t.enabled ? "true" : "false", Number(t.width).c_str(), Number(t.height).c_str(), t.layer,
        t.timeScale, t.duration, t.trackDuration, t.sampleCount, CodeArray(t.codecs).c_str(),
        CodeArray(t.userDataTypes).c_str());
    for (std::size_t j = 0; j < t.references.size(); ++j) {
      const ReferenceSummary& r = t.references[j];
      // One list takes all the referenced IDs, the other just those that name no track, so a
      // missing ID appears in both.
      std::string ids, missing;
      for (std::size_t k = 0; k < r.trackIds.size(); ++k) {
        ids += (k ? ", " : "") + std::to_string(r.trackIds[k]);
        // The separator depends on the list being empty and not on k, because the first missing ID
        // need not be the first ID. For IDs 3, 7, 9 with 7 and 9 missing this gives "7, 9", where
        // a test on k would give ", 7, 9".
        if (r.missing[k]) missing += (missing.empty() ? "" : ", ") + std::to_string(r.trackIds[k]);
      }
      std::printf("%s{\"type\": %s, \"trackIds\": [%s], \"missing\": [%s]}", j ? ", " : "",
                  JsonString(FourCharText(r.type)).c_str(), ids.c_str(), missing.c_str());
    }
    std::printf("], \"dataRefs\": [");
    for (std::size_t j = 0; j < t.dataRefs.size(); ++j) {
      const DataRefSummary& d = t.dataRefs[j];
      std::printf("%s{\"type\": %s, \"self\": %s, \"target\": %s}", j ? ", " : "",
                  JsonString(FourCharText(d.type)).c_str(), d.self ? "true" : "false",
                  JsonString(d.target).c_str());
    }
    std::printf("]}");
  }
  // With tracks the bracket goes on its own line below them; without any it follows the opening
  // one directly, giving "[]".
  std::printf("%s]", m.tracks.empty() ? "" : "\n  ");
}

// Gathers the summary and the VR report completely before printing, so a movie that can't be
// opened or summarized leaves no half-written text or JSON on standard output.
int Run(const std::vector<std::string>& args) {
  bool json = false;
  std::string path;
  for (const std::string& a : args) {
    // Options and the file name may come in either order, and a repeated --json changes nothing. A
    // lone "-" counts as an unknown option, not as a name for standard input.
    if (a == "--json")
      json = true;
    else if (!a.empty() && a[0] == '-')
      return FailMessage("info: unknown option '" + a + "'");
    else if (path.empty())
      path = a;
    else
      return FailMessage("info: one movie file at a time");
  }
  if (path.empty()) return FailMessage("info: name a movie file; see 'vrexport help info'");
  OpenedMovie opened;
  if (std::int32_t err = opened.Open(path)) return Fail("info: " + path, err);
  MovieSummary summary;
  summary.path = path;
  summary.layout = ReadFileLayout(path);
  if (std::int32_t err = SummarizeMovie(opened.movie(), &summary))
    return Fail("info: " + path, err);
  const vrinfo::VrReport vr = vrinfo::DescribeVrStructure(opened.movie());
  if (json) {
    // The order is fixed: PrintJson opens the object, the VR members continue it, and the last
    // print closes it.
    PrintJson(summary);
    vrinfo::PrintVrJsonMembers(vr);
    std::printf("\n}\n");
  } else {
    PrintText(summary);
    vrinfo::PrintVrText(vr);
  }
  return 0;
}

// Constructing this object at program start is what ties the command word to Run, which nothing
// else here calls. The help text is one literal joined from adjacent strings, so a change to the
// options in Run has to be repeated in it.
const CommandRegistration kRegistration({
    "info",
    "describe the tracks and user data of a movie file",
    "usage: vrexport info [--json] FILE\n\n"
    "Prints the file's top-level atoms and whether the movie atom comes first\n"
    "(a fast-start file), the movie's time scale and duration, its user data\n"
    "types, and for\n"
    "each track: ID, media type, enabled state, size, layer, the media's time\n"
    "scale, duration and sample count, the codec types of its sample\n"
    "descriptions, its track references (marking IDs that name no track) and\n"
    "its user data types, and where its media data is (this file or another).\n\n"
    "Then the VR movie kind ('vrp2', 'vro2', 'vrm2', 'vrp1', 'vro1', 'vrm1')\n"
    "and, for second-generation VR movies, the node structure: the world\n"
    "track's default node and node locations; each node's ID and type, its\n"
    "panorama type, image size, tile grid, pan, tilt and field of view limits\n"
    "and default view, or its object rows, columns, view states and view\n"
    "duration; the image, hotspot and preview tracks its references lead\n"
    "to; its hotspots with their IDs, types and link targets or URLs. For\n"
    "first-generation movies: the 'STpn' description (scene and hotspot\n"
    "tracks, limits, scene size, tile grid), each node's 'pHdr' header,\n"
    "'pHot' hotspots and 'lrpc' preview, or the object's 'NAVG' record,\n"
    "controller type and view track. Every problem of the structure (damaged\n"
    "atoms, records of the wrong size, references to missing tracks) is a\n"
    "line of its own.\n\n"
    "  --json   print the same as one JSON object\n",
    &Run,
});

}  // namespace
}  // namespace app
