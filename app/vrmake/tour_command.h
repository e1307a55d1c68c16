// The kinds of `vrexport make` made by first_generation.h and tour.h:
// pano1, object1 and tour, with their options and help text.
#pragma once

#include <string>
#include <vector>

namespace app::vr {

// Serves as the entry point for three kinds of `vrexport make`, with a test of the kind and a
// function that does the whole job for it. The two work in order: a caller asks whether the kind
// is one of these, then hands over the kind, the output path and the options that followed it, and
// passes the status on. The help text is a macro because adjacent string literals join at compile
// time, which a string variable could not do. It starts with a blank line and says "as above" for
// shared options, so it has to follow the text that explains them.
bool IsFirstGenerationOrTourKind(const std::string& kind);

// Reads the options (those after OUT), makes the movie and reports; returns
// the exit status: 0, 1 for a platform failure, 2 for a bad option.
int MakeFirstGenerationOrTour(const std::string& kind, const std::string& output,
                              const std::vector<std::string>& options);

}  // namespace app::vr

// The part of `vrexport help make` about these kinds, a string literal so
// that the command's usage text can end with it.
#define VRMAKE_TOUR_KINDS_USAGE                                                       \
  "\n"                                                                                \
  "first-generation movies and tours:\n"                                              \
  "  vrexport make pano1 OUT [options]    first-generation panorama ('vrp1';\n"       \
  "                                       with --nodes, 'vrm1')\n"                    \
  "  vrexport make object1 OUT [options]  first-generation object ('vro1')\n"         \
  "  vrexport make tour OUT [options]     multi-node tour ('vrm2')\n"                 \
  "\n"                                                                                \
  "pano1: an 'STpn' panorama track whose one sample holds the 'pHdr' header, a\n"     \
  "'pHot' hotspot table and an 'lrpc' preview picture, and whose description\n"       \
  "names the scene track (one frame per tile, the image stored turned a\n"            \
  "quarter turn) and the hotspot track by track ID; 'ctyp' user data 'stpn'.\n"       \
  "  --size WxH          panorama size as seen, width along pan (default\n"           \
  "                      768x256, or the --image file's own size)\n"                  \
  "  --tiles CxR         columns along pan x rows along tilt (default 4x1)\n"         \
  "  --pan MIN,MAX       pan limits (default 0,360)\n"                                \
  "  --tilt MIN,MAX      tilt limits (default -30,30)\n"                              \
  "  --fov MIN,MAX       field of view limits (default 5,90)\n"                       \
  "  --view P,T,F        default pan, tilt and field of view (default 0,0,60)\n"      \
  "  --window WxH        size of the panorama track (default 320x240)\n"              \
  "  --hotspots N        0 for no hotspot track, else 2 (the default): the\n"         \
  "                      hotspot track paints hotspots 1 and 2\n"                     \
  "  --no-preview        no 'lrpc' entry\n"                                           \
  "  --image FILE        a panoramic image, drawn at --size, turned and cut\n"        \
  "  --nodes N           N nodes (default 1): more make a first-generation\n"         \
  "                      multi-node movie ('vrm1'), one 'STpn' sample per node\n"     \
  "  --text-track, --sound-track, --codec, --quality   as above\n"                    \
  "\n"                                                                                \
  "object1: one video track of views, row by row (track ID 1), with the\n"            \
  "'NAVG' navigation record and 'ctyp' 'stna' as movie user data.\n"                  \
  "  --size WxH          view size (default 160x120, or the first view file's)\n"     \
  "  --columns N         views per row (default 12)\n"                                \
  "  --rows N            rows of views (default 1)\n"                                 \
  "  --frames-per-view N frames of each view (default 1)\n"                           \
  "  --view-duration T   duration of one frame in movie time (default 60)\n"          \
  "  --pan MIN,MAX       pan limits (default 0,360)\n"                                \
  "  --tilt MIN,MAX      tilt limits (default 0,0 for one row, else -90,90)\n"        \
  "  --view P,T[,F]      initial pan and tilt (and field of view; default 0,0,180)\n" \
  "  --views DIR         the views: the files of DIR sorted by name, row by row\n"    \
  "  --text-track, --sound-track, --codec, --quality   as above\n"                    \
  "\n"                                                                                \
  "tour: a world track ('orvi') with one node information sample per node,\n"         \
  "'pano' and 'obje' node tracks with one sample per node of that type at the\n"      \
  "node's time, and per type an image track and a hotspot track; every frame\n"       \
  "is labelled with its node ID and tile (t) or view (v) number. Nodes follow\n"      \
  "each other in time, each tile and view lasting 60 units (time scale 600).\n"       \
  "  --nodes N           number of nodes (default 3, or as many as --node-ids;\n"     \
  "                      one node makes a single-node movie)\n"                       \
  "  --node-ids LIST     node IDs in node order, comma-separated (default\n"          \
  "                      1 .. N); an ID may repeat\n"                                 \
  "  --node-types LIST   pano or object per node, repeated to cover all nodes\n"      \
  "                      (default pano,object)\n"                                     \
  "  --no-ndhd K         the K-th node (from 1) has no 'ndhd' node header\n"          \
  "  --hotspot-types L   the hotspots of every node, IDs 1, 2, ... in order:\n"       \
  "                      link (to the next node, the last one to the first),\n"       \
  "                      url, undf; none; or empty: an 'hspa' atom without\n"         \
  "                      hotspots, the hotspot tracks kept (default\n"                \
  "                      link,url,undf)\n"                                            \
  "  --url TEXT          the URL of url hotspots (default\n"                          \
  "                      http://www.example.com/)\n"                                  \
  "  --link-view P,T,F   the view a link arrives at; '-' leaves a value unset\n"      \
  "                      (default 30,0,45.5)\n"                                       \
  "  --no-hotspot-tracks no hotspot tracks ('pdat' names none, no 'hstr')\n"          \
  "  --size WxH          panorama size as seen (default 512x128)\n"                   \
  "  --tiles CxR         panorama tiles, columns along pan x rows (default 4x1)\n"    \
  "  --object-size WxH   object view size (default 96x72)\n"                          \
  "  --columns N, --rows N  object views (default 6 x 1)\n"                           \
  "  --window WxH        size of the world and node tracks (default 320x240)\n"       \
  "  --codec, --quality  as above\n"
