// vrexport make: authors second-generation VR movies (single-node panoramas
// and objects) from synthetic numbered images or from the user's images.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "vrmake/make_error.h"
#include "vrmake/single_node.h"
#include "vrmake/tour_command.h"

namespace app {
namespace {

using vr::MakeError;

// Thrown by the argument parsers with a finished message that names the option, and caught in Run,
// which puts "make: " before it. It is separate from MakeError, which also carries a result code.
struct BadOption {
  std::string message;
};

// Keeps empty pieces, so the count is always one more than the number of separators: "1,,2" gives
// "1", "" and "2", and an empty text gives one empty piece. Number and Integer then refuse the
// empty ones.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    // For the last piece at is npos, so the length asked for exceeds what is left and substr stops
    // at the end of the text.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The whole text has to be a number: strtod stops at the first character it can't use, and
// anything but the terminator there is refused, as in "12deg".
double Number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The empty test is needed because strtod leaves end at the terminator of an empty text, which
  // would otherwise pass as 0. The finite test refuses "inf", "nan" and values too large for a
  // double, such as 1e999.
  if (text.empty() || *end != '\0' || !std::isfinite(v))
    throw BadOption{option + ": '" + text + "' is not a number"};
  return v;
}

int Integer(const std::string& option, const std::string& text, int min, int max) {
  char* end = nullptr;
  // Base 0 lets the text choose its own base, so 0x400 is 1024, but a leading zero means octal and
  // 010 is 8. A number too large for long comes back as the limit of long, which the range test
  // below refuses for the ranges used here.
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || v < min || v > max)
    throw BadOption{option + ": '" + text + "' is not a whole number from " + std::to_string(min) +
                    " to " + std::to_string(max)};
  // The cast loses nothing, since v lies between two int bounds by now.
  return int(v);
}

std::vector<double> Numbers(const std::string& option, const std::string& text,
                            std::size_t minCount, std::size_t maxCount) {
  std::vector<double> values;
  // Each piece is converted before the pieces are counted, so "1,x,3,4" is reported as a bad
  // number rather than as a wrong count.
  for (const std::string& p : Split(text, ',')) values.push_back(Number(option, p));
  // The message offers the two bounds as alternatives, "2 or 3", which reads right while they are
  // equal or differ by one, as in the calls here.
  if (values.size() < minCount || values.size() > maxCount)
    throw BadOption{option + ": expected " + std::to_string(minCount) +
                    (maxCount > minCount ? " or " + std::to_string(maxCount) : "") +
                    " comma-separated numbers"};
  return values;
}

// Splits at a lower-case x, so "640x480" stores 640 and 480. Hexadecimal can't be used here,
// because "0x10x5" falls into three pieces and is refused.
void Pair(const std::string& option, const std::string& text, int* a, int* b) {
  const std::vector<std::string> p = Split(text, 'x');
  if (p.size() != 2) throw BadOption{option + ": expected AxB, for example 640x480"};
  *a = Integer(option, p[0], 1, 32767);
  *b = Integer(option, p[1], 1, 32767);
}

// Equal ends are allowed, so "0,0" is a valid range that pins the value. The order is checked on
// the doubles, before they are narrowed to float.
vr::Range RangeOf(const std::string& option, const std::string& text) {
  const auto v = Numbers(option, text, 2, 2);
  if (v[0] > v[1]) throw BadOption{option + ": the minimum is above the maximum"};
  return {float(v[0]), float(v[1])};
}

// Packs the characters with the first one in the highest byte, so "jpeg" becomes 0x6A706567.
lumora::OSType CodecOf(const std::string& text) {
  if (text.empty() || text.size() > 4)
    throw BadOption{"--codec: a codec type of 1 to 4 characters"};
  std::string padded = text;
  // Codes of fewer than four characters are filled with spaces on the right, so "raw" is read as
  // "raw ".
  padded.resize(4, ' ');
  lumora::OSType code = 0;
  // Without the cast to an unsigned byte, a character above 127 would be sign-extended where char
  // is signed, and would overwrite the bytes already shifted up.
  for (char c : padded) code = (code << 8) | std::uint8_t(c);
  return code;
}

// Reads the options every kind shares; false when the option is not one.
bool CommonOption(const std::string& a, const std::string& value, vr::CommonOptions* o) {
  // A known option with a bad value throws from its parser. False therefore means just that the
  // name is unknown here, and the caller can go on to the options of its own kind.
  if (a == "--codec")
    o->codec = CodecOf(value);
  else if (a == "--quality")
    o->quality = std::uint32_t(Integer(a, value, 0, 0x400));
  else if (a == "--size")
    Pair(a, value, &o->width, &o->height);
  else if (a == "--pan")
    o->pan = RangeOf(a, value);
  else if (a == "--tilt")
    o->tilt = RangeOf(a, value);
  else if (a == "--fov")
    o->fieldOfView = RangeOf(a, value);
  else if (a == "--hotspots")
    o->hotspots = Integer(a, value, 0, 255);
  else
    return false;
  return true;
}

// Handles the shared options that stand alone. The callers try it before ValueOf, which would
// otherwise take the next argument as the flag's value.
bool CommonFlag(const std::string& a, vr::CommonOptions* o) {
  if (a == "--text-track")
    o->textTrack = true;
  else if (a == "--sound-track")
    o->soundTrack = true;
  else
    return false;
  return true;
}

// The value of an option that takes one.
const std::string& ValueOf(const std::vector<std::string>& args, std::size_t* i) {
  // The value itself is not inspected, so one that starts with a minus sign, such as "-90,90", is
  // accepted.
  if (*i + 1 >= args.size()) throw BadOption{args[*i] + ": needs a value"};
  // Moves the caller's index onto the value, and the loop's own increment then steps past it. With
  // "--size" at index 2 the value is read at 3 and the loop goes on at 4. The result refers into
  // args, which must outlive it.
  return args[++*i];
}

// Tries the flags without a value first, then fetches a value and tries the shared options before
// the panorama's own. A repeated option overwrites the earlier setting. The output path is not set
// here; Run adds it.
vr::PanoramaOptions PanoramaArguments(const std::vector<std::string>& args, std::size_t first) {
  vr::PanoramaOptions o;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (CommonFlag(a, &o)) continue;
    if (a == "--cube-face-table") {
      o.faceTable = true;
    } else if (a == "--no-cube-face-table") {
      o.faceTable = false;
    } else if (a == "--old-preview") {
      o.oldPreview = true;
    } else if (a.rfind("--", 0) != 0) {
      // A reverse search from position 0 can match just at the start, so this branch takes plain
      // words and arguments with a single dash.
      throw BadOption{"unexpected argument '" + a + "'"};
    } else {
      // The value is fetched before the name is known to be valid, so an unknown option at the
      // very end is reported as needing a value.
      const std::string& v = ValueOf(args, &i);
      if (CommonOption(a, v, &o)) continue;
      if (a == "--type") {
        if (v == "vcyl")
          o.type = vr::kVcyl;
        else if (v == "hcyl")
          o.type = vr::kHcyl;
        else if (v == "cube")
          o.type = vr::kCube;
        else
          throw BadOption{"--type: vcyl, hcyl or cube"};
      } else if (a == "--tiles") {
        // Columns come first, so "8x1" means eight columns and one row.
        Pair(a, v, &o.columns, &o.rows);
      } else if (a == "--window") {
        Pair(a, v, &o.windowWidth, &o.windowHeight);
      } else if (a == "--view") {
        const auto n = Numbers(a, v, 3, 3);
        o.view = vr::View{float(n[0]), float(n[1]), float(n[2])};
      } else if (a == "--image") {
        o.image = v;
      } else if (a == "--faces") {
        // The comma is the separator, so a file name that contains one can't be given here. The
        // order of the six names is kept.
        o.faces = Split(v, ',');
        if (o.faces.size() != 6) throw BadOption{"--faces: six image files, comma-separated"};
      } else {
        throw BadOption{"unknown option '" + a + "' for a panorama"};
      }
    }
  }
  return o;
}

// Follows the same steps as PanoramaArguments, with checks after the loop for the limits that
// involve more than one option.
vr::ObjectOptions ObjectArguments(const std::vector<std::string>& args, std::size_t first) {
  vr::ObjectOptions o;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (CommonFlag(a, &o)) continue;
    if (a.rfind("--", 0) != 0) throw BadOption{"unexpected argument '" + a + "'"};
    const std::string& v = ValueOf(args, &i);
    if (CommonOption(a, v, &o)) continue;
    if (a == "--columns")
      o.columns = Integer(a, v, 1, 1000);
    else if (a == "--rows")
      o.rows = Integer(a, v, 1, 1000);
    else if (a == "--states")
      o.states = Integer(a, v, 1, 100);
    else if (a == "--default-state")
      o.defaultState = Integer(a, v, 1, 100);
    else if (a == "--view-duration")
      o.viewDuration = Integer(a, v, 1, 60000);
    else if (a == "--view") {
      const auto n = Numbers(a, v, 2, 3);
      // With two numbers the field of view becomes 180, so "90,0" gives the view 90, 0, 180.
      o.view = vr::View{float(n[0]), float(n[1]), n.size() > 2 ? float(n[2]) : 180.0f};
    } else if (a == "--views")
      o.viewsDirectory = v;
    else
      throw BadOption{"unknown option '" + a + "' for an object"};
  }
  // Checks across options wait until the loop is done, because the options may come in any order.
  // The single limits keep the product at or below 1000 x 1000 x 100 = 100,000,000, which fits an
  // int. For example, 200 columns by 101 rows make 20200 views and are refused.
  if (o.columns * o.rows * o.states > 20000) throw BadOption{"too many views (at most 20000)"};
  if (o.defaultState > o.states) throw BadOption{"--default-state: above --states"};
  return o;
}

int Run(const std::vector<std::string>& args) {
  // The kind and the output are taken by position, so both must precede the options, which start
  // at index 2.
  if (args.size() < 2)
    return FailMessage("make: name a kind and an output file; see 'vrexport help make'");
  const std::string& kind = args[0];
  const std::string& output = args[1];
  // These kinds parse their own arguments and their status is returned as it is. The call stands
  // outside the try block, so the handlers below don't apply to it.
  if (vr::IsFirstGenerationOrTourKind(kind))
    return vr::MakeFirstGenerationOrTour(kind, output, {args.begin() + 2, args.end()});
  try {
    if (kind == "pano") {
      // All options are parsed before the movie is begun, so a bad one ends the command before any
      // authoring starts.
      vr::PanoramaOptions o = PanoramaArguments(args, 2);
      o.output = output;
      vr::MakePanoramaMovie(o);
    } else if (kind == "object") {
      vr::ObjectOptions o = ObjectArguments(args, 2);
      o.output = output;
      vr::MakeObjectMovie(o);
    } else {
      return FailMessage("make: unknown kind '" + kind +
                         "' (pano, object, pano1, object1 or tour)");
    }
  } catch (const BadOption& e) {
    return FailMessage("make: " + e.message);
  } catch (const MakeError& e) {
    // A code of 0 or a plain parameter error adds nothing to the exception's text, so the text is
    // printed alone. Other codes go to Fail along with it.
    if (e.code() == 0 || e.code() == lumora::kParamErr)
      return FailMessage("make: " + output + ": " + e.what());
    return Fail("make: " + output + ": " + e.what(), e.code());
  }
  // Reached just when the panorama or object was made without an exception.
  std::printf("made %s\n", output.c_str());
  return 0;
}

// The usage literal ends in VRMAKE_TOUR_KINDS_USAGE, which must itself expand to a string literal
// to be joined to the text before it. The ranges and defaults described here are set elsewhere, in
// the parsers and the option structs, and have to be kept in step by hand.
const CommandRegistration kRegistration({
    "make",
    "author a VR panorama, object or tour movie from numbered or given images",
    "usage: vrexport make pano OUT [options]\n"
    "       vrexport make object OUT [options]\n\n"
    "Writes a single-node second-generation VR movie to OUT (replacing it only\n"
    "once the new movie is complete; on failure OUT stays as it was): a world\n"
    "track ('orvi'), a node track ('pano' or 'obje') and an image track of\n"
    "tiles or views. Without images of your own, every tile is a distinct\n"
    "colour labelled with its index (sample number in the image track), and\n"
    "every object view shows a textured vase on a turntable from the view's\n"
    "pan and tilt, its index on a tag in the top left corner. The movie time\n"
    "scale is 600; each tile lasts 60 units.\n\n"
    "options of both kinds:\n"
    "  --codec TYPE        codec of the image track (default jpeg)\n"
    "  --quality Q         spatial quality 0 .. 1024 (0x400 lossless; default 512)\n"
    "  --size WxH          panorama size (cylinders, as seen: width along pan),\n"
    "                      face size (cubes) or view size (objects); default\n"
    "                      1024x256, 256x256, 240x180, or the images' own size;\n"
    "                      panoramas and faces up to 16380 pixels a side, tiles\n"
    "                      and views up to 4095 pixels wide\n"
    "  --pan MIN,MAX       pan limits in degrees (default 0,360)\n"
    "  --tilt MIN,MAX      tilt limits (default: what a cylinder of that aspect\n"
    "                      covers; cubes -90,90; objects 0,0 for one row, else\n"
    "                      -90,90)\n"
    "  --fov MIN,MAX       field of view limits\n"
    "  --hotspots N        N hotspots (IDs 1 .. N of types url, undf and link to\n"
    "                      the node itself, in turn) and a hotspot track whose\n"
    "                      pixels hold the hotspot IDs as gray levels\n"
    "  --text-track        add a text track\n"
    "  --sound-track       add a short 16-bit PCM sound track\n\n"
    "panoramas (pano):\n"
    "  --type T            vcyl (default; stored turned a quarter turn), hcyl\n"
    "                      or cube\n"
    "  --tiles CxR         tile grid: columns along pan x rows along tilt\n"
    "                      (default 8x1); cubes: tiles across x down each face,\n"
    "                      N x N or N x 1 (default 1x1)\n"
    "  --view P,T,F        default pan, tilt and field of view (default: the\n"
    "                      middle of the pan range, tilt 0, fov 60; cubes pan\n"
    "                      0, fov 90)\n"
    "  --window WxH        view window, the size of the VR tracks (default\n"
    "                      320x240)\n"
    "  --cube-face-table   add a 'cufa' table of the standard faces, one\n"
    "                      record per tile\n"
    "  --no-cube-face-table  no 'cufa' table (the default)\n"
    "  --old-preview       add a low-resolution preview track (a quarter of\n"
    "                      the stored image, one sample per cube face) named by\n"
    "                      a 'tref' entry of the node\n"
    "  --image FILE        a panoramic image (JPEG, PNG, BMP, TIFF, GIF) cut\n"
    "                      into tiles; scaled to --size if given\n"
    "  --faces F1,...,F6   six cube face images: front, right, back, left, top,\n"
    "                      bottom\n\n"
    "objects (object):\n"
    "  --columns N         views per row, along pan (default 12)\n"
    "  --rows N            rows of views, along tilt (default 1)\n"
    "  --states N          view states (default 1)\n"
    "  --default-state N   the view state shown first (default 1)\n"
    "  --view-duration T   duration of one view in movie time (default 60)\n"
    "  --view P,T[,F]      default pan and tilt (and field of view; default the\n"
    "                      lowest pan, tilt 0, 180)\n"
    "  --views DIR         the views: every file of DIR sorted by name, state\n"
    "                      by state, row by row from the top, column by column;\n"
    "                      there must be states x rows x columns of them\n" VRMAKE_TOUR_KINDS_USAGE,
    &Run,
});

}  // namespace
}  // namespace app
