/*
 * Turns the command line of three kinds of movie into option structures and calls the matching
 * maker. Each kind has its own argument function, which passes ReadOptions two callbacks, one for
 * options without a value and one for the rest; checks that depend on several options follow once
 * all are read. The small parsers throw BadOption at the first bad value, so a half-filled
 * structure never reaches a maker. MakeFirstGenerationOrTour turns both that and MakeError into a
 * message and an exit result.
 */
#include "vrmake/tour_command.h"

#include <lumora/result_codes.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "messages.h"
#include "vrmake/first_generation.h"
#include "vrmake/make_error.h"
#include "vrmake/tour.h"

namespace app::vr {
namespace {

// Thrown for a mistake on the command line and caught in MakeFirstGenerationOrTour. It is separate
// from MakeError so that its message can go out without the output path.
struct BadOption {
  std::string message;
};

// Returns one part more than there are separators, empty ones included: "1,,2" gives "1", "" and
// "2", and empty text gives one empty part. The result is therefore never empty, and callers can
// check the number of parts exactly.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The whole text must be consumed, so "30deg" fails. Empty text needs its own test because strtod
// then stops at the terminator, as it does after a good number. The words strtod reads as infinity
// or NaN are refused too.
float Number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6)
    throw BadOption{option + ": '" + text + "' is not a number"};
  return float(v);
}

// Base 0 accepts hexadecimal and octal, so "0x200" is 512 and "010" is 8. On overflow strtoll
// returns the nearest limit of long long, which the range test rejects as long as the callers'
// bounds lie inside those limits.
long long Whole(const std::string& option, const std::string& text, long long min, long long max) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || v < min || v > max)
    throw BadOption{option + ": '" + text + "' is not a whole number from " + std::to_string(min) +
                    " to " + std::to_string(max)};
  return v;
}

// The cast loses nothing, since the value already lies between two int bounds.
int Integer(const std::string& option, const std::string& text, int min, int max) {
  return int(Whole(option, text, min, max));
}

// Hexadecimal cannot be used here because x is the separator: "0x10" splits into 0 and 10, and the
// 0 is below the minimum. Both results are at least 1, which lets callers divide by them.
void Pair(const std::string& option, const std::string& text, int* a, int* b) {
  const std::vector<std::string> p = Split(text, 'x');
  if (p.size() != 2) throw BadOption{option + ": expected AxB, for example 640x480"};
  *a = Integer(option, p[0], 1, 16000);
  *b = Integer(option, p[1], 1, 16000);
}

// Equal ends are allowed, giving a range of a single value.
void Range(const std::string& option, const std::string& text, float* min, float* max) {
  const std::vector<std::string> p = Split(text, ',');
  if (p.size() != 2) throw BadOption{option + ": expected MIN,MAX"};
  *min = Number(option, p[0]);
  *max = Number(option, p[1]);
  if (*min > *max) throw BadOption{option + ": the minimum is above the maximum"};
}

// Shorter names are padded with spaces on the right and packed with the first character highest:
// "raw" becomes 0x72617720.
lumora::OSType CodecOf(const std::string& text) {
  if (text.empty() || text.size() > 4)
    throw BadOption{"--codec: a codec type of 1 to 4 characters"};
  std::string padded = text;
  padded.resize(4, ' ');
  lumora::OSType code = 0;
  // The cast to an unsigned byte keeps a character above 0x7F from being sign-extended, which
  // would set all the bits above it.
  for (char c : padded) code = (code << 8) | std::uint8_t(c);
  return code;
}

// Handles the options all three kinds share. It returns false for an unknown name, so the caller
// goes on to its own; a known name with a bad value throws.
bool CodingOption(const std::string& a, const std::string& v, FirstGenerationCoding* c) {
  if (a == "--codec")
    c->codec = CodecOf(v);
  else if (a == "--quality")
    c->quality = std::uint32_t(Integer(a, v, 0, 0x400));
  else
    return false;
  return true;
}

// Walks the options: flags(a) answers for options without a value,
// valued(a, v) for the others; both say whether they knew the option.
template <class Flags, class Valued>
void ReadOptions(const std::vector<std::string>& args, const std::string& kind, Flags flags,
                 Valued valued) {
  // Repeated options are handed on in order, so for a plain value the last one wins.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) throw BadOption{"unexpected argument '" + a + "'"};
    // Flags are asked first, so that an option without a value does not swallow the argument after
    // it.
    if (flags(a)) continue;
    // The last argument has no value to pass on, so valued is not asked and the message has to
    // cover both an unknown name and a missing value.
    if (i + 1 >= args.size())
      throw BadOption{"unknown option '" + a + "' for " + kind + ", or it needs a value"};
    // The value is taken whatever it looks like, so negative numbers such as "-45,45" work; one
    // that starts with two dashes is taken as well.
    const std::string& v = args[++i];
    if (!valued(a, v)) throw BadOption{"unknown option '" + a + "' for " + kind};
  }
}

void Tiles(const std::string& a, const std::string& v, int width, int height, int* columns,
           int* rows) {
  Pair(a, v, columns, rows);
  // Pair has made both divisors at least 1. For 512x128 a grid of 4x1 passes, while 5x1 fails
  // because 512 % 5 is 2.
  if (width % *columns || height % *rows)
    throw BadOption{a + ": the tiles must divide the panorama size " + std::to_string(width) + "x" +
                    std::to_string(height)};
}

// Defaults come from PanoramaV1Options, and an option not given leaves its field alone. The
// callbacks write straight into o through their captures.
PanoramaV1Options PanoramaArguments(const std::vector<std::string>& args) {
  PanoramaV1Options o;
  std::string tiles;
  ReadOptions(
      args, "pano1",
      [&](const std::string& a) {
        if (a == "--no-preview")
          o.preview = false;
        else if (a == "--text-track")
          o.textTrack = true;
        else if (a == "--sound-track")
          o.soundTrack = true;
        else
          return false;
        return true;
      },
      [&](const std::string& a, const std::string& v) {
        if (CodingOption(a, v, &o.coding)) return true;
        if (a == "--size")
          Pair(a, v, &o.panWidth, &o.tiltHeight);
        else if (a == "--tiles")
          tiles = v;
        else if (a == "--pan")
          Range(a, v, &o.minPan, &o.maxPan);
        else if (a == "--tilt")
          Range(a, v, &o.minTilt, &o.maxTilt);
        else if (a == "--fov")
          Range(a, v, &o.minFov, &o.maxFov);
        else if (a == "--image")
          o.image = v;
        else if (a == "--nodes")
          o.nodes = Integer(a, v, 1, 100);
        else if (a == "--window")
          Pair(a, v, &o.windowWidth, &o.windowHeight);
        else if (a == "--hotspots") {
          const int n = Integer(a, v, 0, 2);
          // Hotspots are all or nothing for this kind: the count becomes a single switch, so 1
          // cannot be expressed.
          if (n == 1) throw BadOption{"--hotspots: 0 or 2"};
          o.hotspotTrack = n != 0;
        } else if (a == "--view") {
          const std::vector<std::string> p = Split(v, ',');
          if (p.size() != 3) throw BadOption{"--view: expected PAN,TILT,FOV"};
          o.defaultPan = Number(a, p[0]);
          o.defaultTilt = Number(a, p[1]);
          o.defaultFov = Number(a, p[2]);
        } else
          return false;
        return true;
      });
  if (!tiles.empty()) Pair("--tiles", tiles, &o.panTiles, &o.tiltTiles);
  if (o.panTiles * o.tiltTiles * o.nodes > 4096)
    throw BadOption{"--tiles: at most 4096 tiles in all nodes"};
  return o;
}

ObjectV1Options ObjectArguments(const std::vector<std::string>& args) {
  ObjectV1Options o;
  // Records that --tilt was used, since its values alone could not be told from the defaults.
  bool tiltGiven = false;
  ReadOptions(
      args, "object1",
      [&](const std::string& a) {
        if (a == "--text-track")
          o.textTrack = true;
        else if (a == "--sound-track")
          o.soundTrack = true;
        else
          return false;
        return true;
      },
      [&](const std::string& a, const std::string& v) {
        if (CodingOption(a, v, &o.coding)) return true;
        if (a == "--size")
          Pair(a, v, &o.width, &o.height);
        else if (a == "--columns")
          o.columns = Integer(a, v, 1, 1000);
        else if (a == "--rows")
          o.rows = Integer(a, v, 1, 1000);
        else if (a == "--views")
          o.viewsDirectory = v;
        else if (a == "--frames-per-view")
          o.framesPerView = Integer(a, v, 1, 100);
        else if (a == "--view-duration")
          o.frameDuration = Integer(a, v, 1, 0xFFFF);
        else if (a == "--pan")
          Range(a, v, &o.minPan, &o.maxPan);
        else if (a == "--tilt") {
          Range(a, v, &o.minTilt, &o.maxTilt);
          tiltGiven = true;
        } else if (a == "--view") {
          const std::vector<std::string> p = Split(v, ',');
          if (p.size() != 2 && p.size() != 3) throw BadOption{"--view: expected PAN,TILT[,FOV]"};
          o.defaultPan = Number(a, p[0]);
          o.defaultTilt = Number(a, p[1]);
          // With two parts the default field of view stays.
          if (p.size() == 3) o.fov = Number(a, p[2]);
        } else
          return false;
        return true;
      });
  // Decided after all options are read, so --rows and --tilt may come in either order. A range the
  // user gave is kept even with several rows.
  if (!tiltGiven && o.rows > 1) {
    o.minTilt = -90;
    o.maxTilt = 90;
  }
  // The limit counts frames, not views: 100 columns by 100 rows at 2 frames per view is exactly
  // 20000 and passes.
  if (std::int64_t(o.columns) * o.rows * o.framesPerView > 20000)
    throw BadOption{"too many frames (at most 20000)"};
  return o;
}

TourOptions TourArguments(const std::vector<std::string>& args) {
  TourOptions o;
  // 0 means that --nodes was not given, which its minimum of 1 keeps unambiguous.
  int nodes = 0;
  std::string tiles;
  bool idsGiven = false;
  ReadOptions(
      args, "tour",
      [&](const std::string& a) {
        if (a != "--no-hotspot-tracks") return false;
        o.hotspotTracks = false;
        return true;
      },
      [&](const std::string& a, const std::string& v) {
        if (CodingOption(a, v, &o.coding)) return true;
        if (a == "--nodes") {
          nodes = Integer(a, v, 1, 100);
        } else if (a == "--node-ids") {
          // The default IDs are dropped first, so the list replaces them. The same ID may appear
          // more than once; MakeTour then locates it once.
          o.nodeIds.clear();
          for (const std::string& p : Split(v, ','))
            o.nodeIds.push_back(std::uint32_t(Whole(a, p, 1, 0x7FFFFFFF)));
          if (o.nodeIds.size() > 100) throw BadOption{"--node-ids: at most 100 nodes"};
          idsGiven = true;
        } else if (a == "--node-types") {
          // Split returns at least one part and an unknown word throws, so the list cannot end up
          // empty; the modulo over its size further down depends on that.
          o.nodeKinds.clear();
          for (const std::string& p : Split(v, ',')) {
            if (p == "pano")
              o.nodeKinds.push_back(NodeKind::kPanorama);
            else if (p == "object")
              o.nodeKinds.push_back(NodeKind::kObject);
            else
              throw BadOption{"--node-types: pano or object, comma-separated"};
          }
        } else if (a == "--no-ndhd") {
          o.withoutHeader = Integer(a, v, 1, 100);
        } else if (a == "--hotspot-types") {
          o.hotspots.clear();
          // Set on each use, so a later --hotspot-types undoes an earlier "empty". Both "none" and
          // "empty" leave the list without hotspots; only "empty" asks for the bare parent atom.
          o.emptyHotspotParent = v == "empty";
          if (v != "none" && v != "empty")
            for (const std::string& p : Split(v, ',')) {
              if (p == "link")
                o.hotspots.push_back(HotspotKind::kLink);
              else if (p == "url")
                o.hotspots.push_back(HotspotKind::kUrl);
              else if (p == "undf")
                o.hotspots.push_back(HotspotKind::kUndefined);
              else
                throw BadOption{"--hotspot-types: link, url or undf, comma-separated; none; empty"};
            }
          if (o.hotspots.size() > 64) throw BadOption{"--hotspot-types: at most 64 hotspots"};
        } else if (a == "--url") {
          if (v.size() > 255) throw BadOption{"--url: at most 255 characters"};
          o.url = v;
        } else if (a == "--link-view") {
          const std::vector<std::string> p = Split(v, ',');
          if (p.size() != 3) throw BadOption{"--link-view: expected PAN,TILT,FOV ('-' for unset)"};
          // The two arrays run in the order of the text. "10,-,60" sets pan and field of view and
          // marks tilt as unset with the value 0, which HotspotsOf turns into the flags 1 + 4 = 5.
          bool* valid[] = {&o.arrival.panValid, &o.arrival.tiltValid, &o.arrival.fovValid};
          float* value[] = {&o.arrival.pan, &o.arrival.tilt, &o.arrival.fov};
          for (int i = 0; i < 3; ++i) {
            *valid[i] = p[std::size_t(i)] != "-";
            *value[i] = *valid[i] ? Number(a, p[std::size_t(i)]) : 0;
          }
        } else if (a == "--size") {
          Pair(a, v, &o.panWidth, &o.tiltHeight);
        } else if (a == "--tiles") {
          // Kept as text until the end, because checking it needs the final panorama size and
          // --size may come later.
          tiles = v;
        } else if (a == "--object-size") {
          Pair(a, v, &o.viewWidth, &o.viewHeight);
        } else if (a == "--columns") {
          o.columns = Integer(a, v, 1, 100);
        } else if (a == "--rows") {
          o.rows = Integer(a, v, 1, 100);
        } else if (a == "--window") {
          Pair(a, v, &o.windowWidth, &o.windowHeight);
        } else {
          return false;
        }
        return true;
      });
  if (!tiles.empty()) Tiles("--tiles", tiles, o.panWidth, o.tiltHeight, &o.panTiles, &o.tiltTiles);
  // Covers --size without --tiles, where the default grid of 4x1 still applies: 510x128 is refused
  // because 510 % 4 is 2.
  if (o.panWidth % o.panTiles || o.tiltHeight % o.tiltTiles)
    throw BadOption{"--size: the tiles must divide the panorama size"};
  if (o.panTiles * o.tiltTiles > 1024) throw BadOption{"--tiles: at most 1024 tiles"};
  // Both options may be given together if they agree; --node-ids alone sets the count by its
  // length.
  if (idsGiven && nodes && std::size_t(nodes) != o.nodeIds.size())
    throw BadOption{"--nodes: " + std::to_string(nodes) + " nodes but " +
                    std::to_string(o.nodeIds.size()) + " IDs in --node-ids"};
  // Without a list the IDs are 1, 2 and so on, up to the number asked for, or 3.
  if (!idsGiven) {
    o.nodeIds.clear();
    for (int i = 1; i <= (nodes ? nodes : 3); ++i) o.nodeIds.push_back(std::uint32_t(i));
  }
  // Repeats the kinds over the nodes just as LayOut does, so the sum equals the frames that will
  // be made; the defaults give 4 + 6 + 4 = 14. Hotspot frames are not counted.
  long long frames = 0;
  for (std::size_t i = 0; i < o.nodeIds.size(); ++i)
    frames += o.nodeKinds[i % o.nodeKinds.size()] == NodeKind::kPanorama ? o.panTiles * o.tiltTiles
                                                                         : o.columns * o.rows;
  if (frames > 20000) throw BadOption{"too many tiles and views (at most 20000 in all)"};
  // Can be checked only now that the number of nodes is settled; the option itself just limits the
  // position to 100.
  if (o.withoutHeader > int(o.nodeIds.size()))
    throw BadOption{"--no-ndhd: there are only " + std::to_string(o.nodeIds.size()) + " nodes"};
  return o;
}

}  // namespace

// These names must match the chain in MakeFirstGenerationOrTour: one missing here is not
// recognised as belonging to it, and one missing there ends as an unknown kind.
bool IsFirstGenerationOrTourKind(const std::string& kind) {
  return kind == "pano1" || kind == "object1" || kind == "tour";
}

// The options are parsed as an argument of the maker's call, so a BadOption is thrown before the
// maker runs. The success line is printed only once the maker has returned; exceptions of other
// types pass through to the caller.
int MakeFirstGenerationOrTour(const std::string& kind, const std::string& output,
                              const std::vector<std::string>& options) {
  try {
    if (kind == "pano1")
      MakePanoramaV1(output, PanoramaArguments(options));
    else if (kind == "object1")
      MakeObjectV1(output, ObjectArguments(options));
    else if (kind == "tour")
      MakeTour(output, TourArguments(options));
    else
      return FailMessage("make: unknown kind '" + kind + "'");
  } catch (const BadOption& e) {
    return FailMessage("make: " + e.message);
  } catch (const MakeError& e) {
    // Code 0 marks an error that has only its own text, such as MakeTour's complaint about missing
    // nodes; otherwise the result code is passed on with the message.
    if (e.code() == 0) return FailMessage("make: " + output + ": " + e.what());
    return Fail("make: " + output + ": " + e.what(), e.code());
  }
  std::printf("made %s\n", output.c_str());
  return 0;
}

}  // namespace app::vr
