// vrexport split IN OUT: cuts a multi-node VR tour into one movie file per
// node through the Splitter component, driven as the host's export user
// interface drives it: find it, open it, SetSettings, ValidateMovie,
// SetProgressCallback, ExportToFile, close it.
#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "export_session.h"
#include "file_args.h"
#include "messages.h"
#include "movie_info/movie_summary.h"
#include "platform_ops.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using lumora::AtomContainer;
using lumora::OSType;

constexpr OSType kSplitterManufacturer = lumora::FourCharCode("vrsp");
constexpr OSType kSettingsAtom = lumora::FourCharCode("VRSp");
// Child of 'VRSp' whose data is a whole Flattener settings container, kept as raw bytes.
constexpr OSType kFlattenerSettingsAtom = lumora::FourCharCode("Flat");
// The shell convention for a program ended by Ctrl-C: 128 plus signal number 2.
constexpr int kCancelledStatus = 130;
// 1,048,576 bytes. ReadBytes loads the whole file into memory, and this limit also keeps its size
// well inside the int32_t that PutChild takes.
constexpr std::uintmax_t kLargestSettingsFile = 1 << 20;

const char kUsage[] =
    "usage: vrexport split IN OUT [options]\n"
    "\n"
    "Cuts the multi-node VR tour IN into one single-node movie per node. OUT\n"
    "names the folder (which must exist) and the stem of the files: for OUT\n"
    "dir/tour (or dir/tour.mov) node N is written to dir/tour_NNN.mov, the\n"
    "ID printed with at least three digits (tour_007.mov, tour_1234.mov), object\n"
    "nodes first, then panorama nodes, each in the tour's order. In the stem,\n"
    "letters, digits, '_', '-' and '.' are kept, spaces become '_' and every\n"
    "other character is dropped. OUT itself is never written.\n"
    "\n"
    "Links between nodes become URL hotspots naming the target node's file; with\n"
    "the target-myself setting the URL is 'A<tour_007.mov> T<myself>' followed by\n"
    "the arrival view ' E<PAN=.. TILT=.. FOV=..>' when the link has one. Other\n"
    "hotspots are kept as they are. With the HTML setting, dir/tour_HS.html gets\n"
    "one EMBED tag per node file, with its size and one parameter per hotspot.\n"
    "\n"
    "Each node file is written complete or not at all. When a node fails, the\n"
    "files of the nodes before it stay and no HTML file is written. IN is never\n"
    "changed.\n"
    "\n"
    "options (each Splitter setting; the defaults are the component's, all on):\n"
    "  --html / --no-html        write the HTML file of embed tags, or not\n"
    "  --overwrite / --no-overwrite\n"
    "                            replace node files of the same name, or fail\n"
    "                            when one exists (the HTML file is always replaced)\n"
    "  --flatten / --no-flatten  write each node through the Flattener (fast-start\n"
    "                            layout, preview track for panoramas), or as the\n"
    "                            platform's plain self-contained movie\n"
    "  --controller / --no-controller\n"
    "                            node movies and embed tags ask for a visible\n"
    "                            controller, or not\n"
    "  --target-myself / --no-target-myself\n"
    "                            link URLs open in the same frame with the arrival\n"
    "                            view, or are the bare file name\n"
    "  --flatten-settings FILE   Flattener settings for every node: the bytes of\n"
    "                            the Flattener's settings container, as\n"
    "                            'vrexport flatten --save-settings FILE' writes them\n"
    "  --settings FILE           start from Splitter settings saved before; the\n"
    "                            options above change them\n"
    "  --save-settings FILE      save the Splitter settings used, in the same form\n"
    "  --quiet                   no progress bar and no list of files\n"
    "  --cancel-after N          for tests: act as if Ctrl-C were pressed at the\n"
    "                            N-th progress report\n"
    "\n"
    "The progress bar advances once per node written. At the end the files\n"
    "written are listed, one per line.\n"
    "\n"
    "exit status: 0 done; 1 the split failed (the message names the reason);\n"
    "2 bad arguments; 130 cancelled with Ctrl-C (node files already written stay).\n";

// One on/off pair and the 'VRSp' child it sets. An empty value means neither word was given, which
// ApplySettings must tell apart from "off" so that a saved or default setting survives.
struct Flag {
  const char* on;
  const char* off;
  OSType atom;
  std::optional<bool> value;
};

// An empty string means the option was not given. cancelAfter stays 0 unless --cancel-after
// supplies a number, which must be 1 or more.
struct Options {
  std::string in, out, flattenSettings, settingsIn, settingsOut;
  Flag flags[5] = {{"--html", "--no-html", lumora::FourCharCode("Ghtm"), {}},
                   {"--overwrite", "--no-overwrite", lumora::FourCharCode("Owfi"), {}},
                   {"--flatten", "--no-flatten", lumora::FourCharCode("Usef"), {}},
                   {"--controller", "--no-controller", lumora::FourCharCode("Shco"), {}},
                   {"--target-myself", "--no-target-myself", lumora::FourCharCode("Tgtm"), {}}};
  bool quiet = false;
  long cancelAfter = 0;
};

// Returns false when the word is no flag, so that the parser tries the other options. The last
// word of a pair wins: "--html --no-html" ends as off.
bool SetFlagOption(Options* o, const std::string& a) {
  for (Flag& f : o->flags) {
    if (a == f.on) f.value = true;
    if (a == f.off) f.value = false;
    if (a == f.on || a == f.off) return true;
  }
  return false;
}

// Run goes on only when this returns 0. Options and the two file names may come in any order, but
// the first file name is IN and the second OUT.
int ParseOptions(const std::vector<std::string>& args, Options* o) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop doesn't see
    // it again. False means the option was the last word.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (SetFlagOption(o, a)) {
      continue;
    } else if (a == "--flatten-settings") {
      if (!value(&o->flattenSettings)) return FailMessage("--flatten-settings needs a FILE");
    } else if (a == "--settings") {
      if (!value(&o->settingsIn)) return FailMessage("--settings needs a FILE");
    } else if (a == "--save-settings") {
      if (!value(&o->settingsOut)) return FailMessage("--save-settings needs a FILE");
    } else if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--cancel-after") {
      char* end = nullptr;
      if (!value(&v)) return FailMessage("--cancel-after needs a positive number");
      const long n = std::strtol(v.c_str(), &end, 10);
      // strtol stops at the first character it can't use, so "12x" leaves end on the x and is
      // refused, as are an empty word, 0 and negative numbers.
      if (v.empty() || *end != 0 || n < 1)
        return FailMessage("--cancel-after needs a positive number");
      o->cancelAfter = n;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" doesn't get here: the length test sends it to the file names.
      return FailMessage("split: unknown option '" + a + "'; see 'vrexport help split'");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return FailMessage("split needs IN and OUT; see 'vrexport help split'");
  o->in = files[0];
  o->out = files[1];
  return 0;
}

// Owns one atom container and disposes of it at the end of the scope. Out() gives calls that
// create a container a place to store it, after disposing of the one held before, so the same
// object can be filled twice. What get() returned earlier is dead after the next Out().
class Container {
 public:
  ~Container() { host::DisposeAtomContainer(c_); }
  AtomContainer* Out() {
    host::DisposeAtomContainer(c_);
    c_ = nullptr;
    return &c_;
  }
  AtomContainer get() const { return c_; }

 private:
  AtomContainer c_ = nullptr;
};

// Reads a whole file of raw settings. The size is asked first, so an oversized file is refused
// before any of it is loaded, and a path whose size can't be had is reported as not found.
std::int32_t ReadBytes(const std::string& path, std::vector<char>* bytes) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return lumora::kFileNotFoundErr;
  if (size > kLargestSettingsFile) return lumora::kInvalidAtomContainerErr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lumora::kPermissionErr;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? lumora::kIOErr : lumora::kNoErr;
}

// Replaces (or adds) a child of the 'VRSp' atom of a container the Splitter
// made.
std::int32_t PutChild(AtomContainer c, OSType type, const void* data, std::int32_t size) {
  // Atoms are looked up and added with ID 1. Without a 'VRSp' parent nothing is created and the
  // caller gets kAtomNotFoundErr.
  const lumora::AtomRef parent =
      host::FindChildAtomById(c, lumora::kParentIsContainer, kSettingsAtom, 1);
  if (!parent) return lumora::kAtomNotFoundErr;
  if (const lumora::AtomRef child = host::FindChildAtomById(c, parent, type, 1))
    return host::SetAtomData(c, child, size, data);
  return host::InsertChildAtom(c, parent, type, 1, 0, size, data, nullptr);
}

// Layers the settings from weakest to strongest: the component's defaults, the --settings file,
// the on/off flags, then the Flattener's bytes. Before each stage, what is set to the file or item
// in hand, so on an error Run can name the thing that failed.
std::int32_t ApplySettings(const Options& o, ExportSession& splitter, std::string* what) {
  Container settings;
  if (!o.settingsIn.empty()) {
    *what = o.settingsIn;
    if (std::int32_t err = ReadSettingsFile(o.settingsIn, settings.Out())) return err;
    if (std::int32_t err = splitter.SetSettings(settings.get())) return err;
  }
  *what = "the Splitter's settings";
  // Reads the settings back from the Splitter even after a file was loaded, so the edits below
  // work on a container the Splitter made, as PutChild expects. Out() disposes of the file's
  // container here.
  if (std::int32_t err = splitter.GetSettings(settings.Out())) return err;
  for (const Flag& f : o.flags) {
    // A flag that wasn't given leaves the atom as the Splitter reported it.
    if (!f.value) continue;
    const std::uint8_t byte = *f.value ? 1 : 0;
    if (std::int32_t err = PutChild(settings.get(), f.atom, &byte, 1)) return err;
  }
  if (!o.flattenSettings.empty()) {
    *what = o.flattenSettings;
    std::vector<char> bytes;
    if (std::int32_t err = ReadBytes(o.flattenSettings, &bytes)) return err;
    // Used only to prove that the bytes form a container with a 'VRWe' atom. What goes into the
    // Splitter's settings is the file's bytes, not this container, which is disposed of at the end
    // of the block.
    Container check;
    if (std::int32_t err = host::NewAtomContainerFromBytes(
            bytes.data(), lumora::BlockSize(bytes.size()), check.Out()))
      return err;
    if (!host::FindChildAtomById(check.get(), lumora::kParentIsContainer,
                                 lumora::FourCharCode("VRWe"), 1))
      return lumora::kInvalidAtomContainerErr;
    if (std::int32_t err = PutChild(settings.get(), kFlattenerSettingsAtom, bytes.data(),
                                    std::int32_t(bytes.size())))
      return err;
  }
  *what = "the Splitter's settings";
  // The edits so far touched only a local container; this call makes them count for the export.
  if (std::int32_t err = splitter.SetSettings(settings.get())) return err;
  if (!o.settingsOut.empty()) {
    *what = o.settingsOut;
    Container used;
    // Saves what the Splitter reports after taking the settings, not the container edited above.
    // This happens before IN is opened, so the file stays even if the split then fails.
    if (std::int32_t err = splitter.GetSettings(used.Out())) return err;
    if (std::int32_t err = WriteSettingsFile(o.settingsOut, used.get())) return err;
  }
  return 0;
}

// The stem the Splitter makes of OUT's name, to find the files it wrote.
std::string StemOf(const std::string& name) {
  // Example: "My Tour (1).mov" becomes "My_Tour_1.mov" and then "My_Tour_1". If this differs from
  // the names the Splitter gives its files, the split still works but FilesWritten lists nothing.
  std::string stem;
  for (char c : name) {
    // The cast is needed because isalnum is undefined for negative char values, which bytes above
    // 127 can be.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')
      stem += c;
    else if (c == ' ')
      stem += '_';
  }
  // Drops one extension in any letter case: "tour.MOV" gives "tour", "a.mov.mov" gives "a.mov".
  if (stem.size() >= 4) {
    std::string tail = stem.substr(stem.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), ::tolower);
    if (tail == ".mov") stem.resize(stem.size() - 4);
  }
  if (stem.size() > 247) stem.resize(247);
  return stem;
}

// Accepts the stem, "_", at least three digits and ".mov". With the stem "tour", tour_007.mov and
// tour_1234.mov pass; tour_07.mov is too short, and tour_b_001.mov fails on its digits, so files
// of a longer stem aren't listed.
bool IsNodeFileName(const std::string& name, const std::string& stem) {
  const std::string head = stem + "_";
  // The length test comes first: it keeps the subtractions below from wrapping around.
  if (name.size() < head.size() + 3 + 4 || name.compare(0, head.size(), head) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".mov") != 0) return false;
  const std::string digits = name.substr(head.size(), name.size() - head.size() - 4);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The node and HTML files in the folder written since `since`, by name.
std::vector<std::string> FilesWritten(const fs::path& folder, const std::string& stem,
                                      fs::file_time_type since) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code the iterator doesn't throw here; a folder that can't be opened gives an
  // empty list.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (!IsNodeFileName(name, stem) && name != stem + "_HS.html") continue;
    std::error_code timeError;
    // The time is fetched first, which sets timeError for the test after it; a file whose time
    // can't be read is left out.
    if (e.last_write_time(timeError) >= since && !timeError) out.push_back(e.path().string());
  }
  // Directory order is unspecified. The sort is by character, so tour_1000.mov comes before
  // tour_999.mov, and the HTML file follows the node files because 'H' sorts after the digits.
  std::sort(out.begin(), out.end());
  return out;
}

// Checks the arguments and the folder first, then opens the Splitter, applies the settings, opens
// and validates IN, and exports last. A failure before the export leaves no node files; at most
// the --save-settings file has been written.
int Run(const std::vector<std::string>& args) {
  Options o;
  if (int status = ParseOptions(args, &o)) return status;
  // The settings file is written before IN is opened, so naming IN here would replace the movie.
  if (!o.settingsOut.empty() && SamePath(o.settingsOut, o.in))
    return FailMessage("--save-settings may not name IN");

  const fs::path outPath(o.out);
  fs::path folder = outPath.parent_path();
  // A bare name such as "tour" has no parent path and means the current folder.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return FailMessage(o.out + ": the folder " + folder.string() + " does not exist");
  const std::string stem = StemOf(outPath.filename().string());
  // Catches "dir/", which names a folder but no stem.
  if (outPath.filename().empty())
    return FailMessage(o.out + ": OUT needs a name after the folder (the stem of the node files)");

  ExportSession splitter;
  if (std::int32_t err = splitter.Open(kSplitterManufacturer))
    return Fail("the Splitter component (see 'vrexport components')", err);
  std::string what;
  if (std::int32_t err = ApplySettings(o, splitter, &what)) return Fail(what, err);

  OpenedMovie source;
  if (std::int32_t err = source.Open(o.in)) return Fail(o.in, err);
  bool valid = false;
  // Two different outcomes: an error means the check itself failed, while valid == false means it
  // ran and the movie is of the wrong kind.
  if (std::int32_t err = splitter.Validate(source.movie(), &valid)) return Fail(o.in, err);
  if (!valid) {
    std::fprintf(stderr,
                 "vrexport: %s: not a multi-node VR tour (second generation), the only kind the "
                 "Splitter splits; single-node movies: 'vrexport flatten'\n",
                 o.in.c_str());
    return 1;
  }

  // Made from OUT as typed; the Splitter derives the node file names from it.
  lumora::FileSpec spec{};
  if (std::int32_t err = FileSpecForPath(o.out, &spec)) return Fail(o.out, err);

  // File times are compared against this: a little before now, for file
  // systems whose times are coarse.
  const fs::file_time_type started = fs::file_time_type::clock::now() - std::chrono::seconds(2);
  std::int32_t result = 0;
  bool cancelled = false;
  {
    // The inner scope ends the progress object before any message or file list is printed, so the
    // cancelled state is copied out first.
    ExportProgress progress("splitting " + o.in, o.quiet, o.cancelAfter);
    result = splitter.SetProgressCallback(progress.Procedure(), progress.RefCon());
    // The callback must be in place before the export starts; if it was refused, the export is
    // skipped and that error is reported below.
    if (!result) result = splitter.ExportToFile(spec, source.movie());
    cancelled = progress.Cancelled();
  }
  // Both must hold. The cancel code without a cancel seen by the progress object is treated as an
  // ordinary failure further down.
  if (result == lumora::kUserCanceledErr && cancelled) {
    std::fprintf(stderr, "vrexport: %s: cancelled; node files written before stay\n", o.in.c_str());
    return kCancelledStatus;
  }
  if (result == lumora::kFileBusyErr)
    return Fail("splitting " + o.in + ": a node file of that name exists in " + folder.string() +
                    " and --no-overwrite was given",
                result);
  // A finished split is reported as kSplitCompleteErr, not as 0. Plain 0 means the call ended
  // without writing files, so it counts as a failure here.
  if (result != lumora::kSplitCompleteErr) {
    if (result == 0) {
      std::fprintf(stderr, "vrexport: %s: the Splitter wrote nothing\n", o.in.c_str());
      return 1;
    }
    return Fail("splitting " + o.in + " into " + o.out, result);
  }
  if (!o.quiet)
    for (const std::string& file : FilesWritten(folder, stem, started))
      std::printf("%s\n", file.c_str());
  return 0;
}

// Run and kUsage are private to this namespace; this object is what makes them reachable as the
// "split" command.
const CommandRegistration kRegistration{
    {"split", "cut a multi-node VR tour into one movie per node, with HTML embed tags", kUsage,
     &Run}};

}  // namespace
}  // namespace app
