// vrexport flatten IN OUT: rewrites a single-node VR movie as one fast-start
// file through the Flattener component, driven as the host's export user
// interface drives it: find it, open it, SetSettings, ValidateMovie,
// SetProgressCallback, ExportToFile, close it.
#include <lumora/chooser.h>
#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "export_session.h"
#include "file_args.h"
#include "json_text.h"
#include "messages.h"
#include "movie_info/movie_summary.h"
#include "option_values.h"
#include "platform_ops.h"

namespace app {
namespace {

using lumora::AtomContainer;
using lumora::OSType;

// Builds the Flattener's settings from the options, checks the movie and runs one export. The
// settings container has two groups: values under the 'VRWe' atom, which SetChild replaces in
// place, and the preview compression, which ChangeCompression has the standard image compression
// component rewrite. ApplySettings hands the result to the Flattener before the source is opened,
// as nothing in it depends on the movie. For a named preview image, Run scripts the answer of the
// file chooser. The output is committed only after an export result of 0.
constexpr OSType kFlattenerManufacturer = lumora::FourCharCode("vrwe");
constexpr OSType kSettingsAtom = lumora::FourCharCode("VRWe");
constexpr int kCancelledStatus = 130;  // as a shell reports a program stopped by Ctrl-C

// The switch pairs and the quality range described here are coded again in ParseOptions. The
// defaults are only described: an option left out is not written into the settings.
const char kUsage[] =
    "usage: vrexport flatten IN OUT [options]\n"
    "\n"
    "Rewrites the single-node VR panorama or object movie IN as one fast-start\n"
    "file OUT: the movie atom first, then the VR structure, then the image tiles\n"
    "or views in the order a viewer looking at the default view needs them. For\n"
    "panoramas it adds a small preview track, rendered at a quarter or half of\n"
    "the panorama's size (optionally blurred) or imported from an image file.\n"
    "Multi-node tours are refused: split them with 'vrexport split'.\n"
    "\n"
    "OUT is written under a temporary name in its folder and takes its name only\n"
    "when the export succeeded; on any failure, or Ctrl-C, no new file remains\n"
    "and a file that was at OUT before stays as it was. IN is never changed, and\n"
    "OUT may not be IN.\n"
    "\n"
    "options (each Flattener setting; the defaults are the component's):\n"
    "  --preview             add a preview track to panoramas (default)\n"
    "  --no-preview          no new preview track (an old one is kept as it is)\n"
    "  --quarter             preview at a quarter of the panorama's size (default)\n"
    "  --half                preview at half the panorama's size\n"
    "  --blur                blur the rendered preview (default)\n"
    "  --no-blur             do not blur it\n"
    "  --preview-image FILE  use the image FILE as the preview instead of\n"
    "                        rendering one; FILE must be a file some graphics\n"
    "                        importer reads (JPEG, PNG, BMP, TIFF, GIF, by its\n"
    "                        name's extension or its file type), else it is refused\n"
    "  --render-preview      render the preview even if the settings say import\n"
    "  --preview-codec TYPE  codec of the preview images, a four-character type\n"
    "                        such as jpeg or png (default jpeg)\n"
    "  --preview-quality Q   spatial quality of the preview, 0 .. 1024\n"
    "                        (default 256)\n"
    "  --settings FILE       start from settings saved before (the bytes of the\n"
    "                        component's settings container); the options above\n"
    "                        change them\n"
    "  --save-settings FILE  save the settings used, in the same form (written\n"
    "                        before the export starts)\n"
    "  --quiet               no progress bar and no closing line (the bar is only\n"
    "                        drawn when standard error is a terminal)\n"
    "  --cancel-after N      for tests: act as if Ctrl-C were pressed at the N-th\n"
    "                        progress report\n"
    "\n"
    "When the settings ask for an imported preview image and no --preview-image\n"
    "is given, the file is asked for on the terminal (when there is one).\n"
    "\n"
    "exit status: 0 done; 1 the export failed (the message names the file and\n"
    "the reason); 2 bad arguments; 130 cancelled with Ctrl-C.\n";

// Each opposing pair of switches shares one optional, so the last one given wins: "--blur
// --no-blur" ends as false. An empty optional leaves the value that the saved or default settings
// have.
struct Options {
  std::string in, out;
  std::optional<bool> preview, blur, importImage;
  std::optional<std::int16_t> divisor;
  std::optional<OSType> codec;
  std::optional<std::uint32_t> quality;
  std::string previewImage, settingsIn, settingsOut;
  bool quiet = false;
  long cancelAfter = 0;
};

// 0 on success, else the exit status of a usage error (after its message).
int ParseOptions(const std::vector<std::string>& args, Options* o) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--preview") {
      o->preview = true;
    } else if (a == "--no-preview") {
      o->preview = false;
    } else if (a == "--quarter") {
      o->divisor = 4;
    } else if (a == "--half") {
      o->divisor = 2;
    } else if (a == "--blur") {
      o->blur = true;
    } else if (a == "--no-blur") {
      o->blur = false;
    } else if (a == "--render-preview") {
      o->importImage = false;
    } else if (a == "--preview-image") {
      if (!value(&o->previewImage)) return FailMessage("--preview-image needs a FILE");
      o->importImage = true;
    } else if (a == "--preview-codec") {
      if (!value(&v) || !(o->codec = ParseCodecType(v)))
        return FailMessage("--preview-codec needs a codec type of 1 to 4 characters");
    } else if (a == "--preview-quality") {
      std::optional<long> q;
      if (!value(&v) || !(q = ParseInteger(v, 0, 1024)))
        return FailMessage("--preview-quality needs a number from 0 to 1024");
      o->quality = static_cast<std::uint32_t>(*q);
    } else if (a == "--settings") {
      if (!value(&o->settingsIn)) return FailMessage("--settings needs a FILE");
    } else if (a == "--save-settings") {
      if (!value(&o->settingsOut)) return FailMessage("--save-settings needs a FILE");
    } else if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--cancel-after") {
      std::optional<long> n;
      // The lower bound of 1 keeps 0 free to mean that no simulated cancel was asked for.
      if (!value(&v) || !(n = ParseInteger(v, 1, 1L << 30)))
        return FailMessage("--cancel-after needs a positive number");
      o->cancelAfter = *n;
    } else if (a.size() > 1 && a[0] == '-') {
      return FailMessage("flatten: unknown option '" + a + "'; see 'vrexport help flatten'");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2)
    return FailMessage("flatten needs IN and OUT; see 'vrexport help flatten'");
  o->in = files[0];
  o->out = files[1];
  // Comparing the optional with false holds only when --no-preview was the last word; an empty
  // optional is unequal to false. The check waits for the end of the loop, so the order of the two
  // options does not matter.
  if (o->importImage.value_or(false) && o->preview == false)
    return FailMessage("--preview-image and --no-preview contradict each other");
  // Turned on explicitly because loaded settings may have the preview off, and ImportsPreviewImage
  // counts an import only when both flags are set.
  if (o->importImage.value_or(false)) o->preview = true;
  return 0;
}

bool CanCompress(OSType codecType) {
  lumora::Ptr block = nullptr;
  if (host::ListInstalledCodecs(&block, 1) != lumora::kNoErr || !block) return false;
  const auto* list = reinterpret_cast<const lumora::CodecNameList*>(block);
  bool found = false;
  for (std::int32_t i = 0; i < list->count && !found; ++i)
    found = list->list[i].cType == codecType && (list->list[i].flags & lumora::kCodecCanCompress);
  host::DisposeInstalledCodecList(block);
  return found;
}

// A container owned for a scope.
class Container {
 public:
  Container() = default;
  explicit Container(AtomContainer c) : c_(c) {}
  ~Container() { host::DisposeAtomContainer(c_); }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  // Takes ownership of c and disposes the container held before, so c must not be the one already
  // held.
  void Reset(AtomContainer c) {
    host::DisposeAtomContainer(c_);
    c_ = c;
  }
  AtomContainer* Out() {
    Reset(nullptr);
    return &c_;
  }
  AtomContainer get() const { return c_; }
  // Gives up ownership: the destructor no longer disposes this container, so the caller has to
  // pass it on or dispose it.
  AtomContainer Release() {
    AtomContainer c = c_;
    c_ = nullptr;
    return c;
  }

 private:
  AtomContainer c_ = nullptr;
};

// Replaces the data of a child of the 'VRWe' atom (the container is one
// GetSettings made, so every child is there).
std::int32_t SetChild(AtomContainer c, const char (&type)[5], const void* data, std::int32_t size) {
  // The array reference in the parameter list accepts only five chars, that is, a literal of four
  // characters and its terminator. A missing parent makes child 0 as well, so both cases end in
  // kAtomNotFoundErr and no atom is created.
  const lumora::AtomRef parent =
      host::FindChildAtomById(c, lumora::kParentIsContainer, kSettingsAtom, 1);
  const lumora::AtomRef child =
      parent ? host::FindChildAtomById(c, parent, lumora::FourCharCode(type), 1) : 0;
  if (!child) return lumora::kAtomNotFoundErr;
  return host::SetAtomData(c, child, size, data);
}

// The flag is a single byte of 1 or 0, so byte order plays no part; ImportsPreviewImage reads it
// back as non-zero for on.
std::int32_t SetFlag(AtomContainer c, const char (&type)[5], bool on) {
  const std::uint8_t value = on ? 1 : 0;
  return SetChild(c, type, &value, 1);
}

// The preview compression belongs to the standard image compression
// component's atoms: it rewrites them, and the Flattener's own atom moves
// over into its new container.
std::int32_t ChangeCompression(const Options& o, Container* settings) {
  lumora::ComponentInstance scdi = nullptr;
  if (host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                         lumora::kStandardCompressionSubType, &scdi) != 0 ||
      !scdi)
    return lumora::kNoCodecErr;
  // Builds a request with room for two parameter words, so params may hold at most two. Words made
  // from addresses, such as that of spatial, need their objects alive until the call returns.
  auto call = [&](std::int16_t selector, std::initializer_list<lumora::Word> params) {
    lumora::ComponentRequest<2> request{};
    request.head.what = selector;
    request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
    std::size_t n = 0;
    for (lumora::Word w : params) request.params[n++] = w;
    return host::CallComponent(scdi, &request.head);
  };
  lumora::SpatialSettings spatial{};
  Container fresh;
  // Each step runs only if the ones before it succeeded, and an error falls through to the close
  // below, so the instance is closed whether or not a step failed.
  std::int32_t err =
      call(lumora::kSetCompressionSettingsFromContainerSelect, {lumora::ToWord(settings->get())});
  if (!err)
    err = call(lumora::kGetCompressionInfoSelect,
               {lumora::ToWord(lumora::kSpatialSettingsInfo), lumora::ToWord(&spatial)});
  if (!err) {
    if (o.codec) spatial.codecType = *o.codec;
    if (o.quality) spatial.spatialQuality = *o.quality;
    err = call(lumora::kSetCompressionInfoSelect,
               {lumora::ToWord(lumora::kSpatialSettingsInfo), lumora::ToWord(&spatial)});
  }
  if (!err)
    err = call(lumora::kGetCompressionSettingsContainerSelect, {lumora::ToWord(fresh.Out())});
  host::CloseComponentInstance(scdi);
  if (err) return err;
  // Index 1 is asked for in each round because a removal moves the next atom up. The old
  // compression atoms must go before the rest is copied, or the new container would get both sets.
  // A failure can leave settings partly emptied, but ApplySettings then returns without using it.
  while (lumora::AtomRef old =
             host::FindChildAtomByIndex(settings->get(), lumora::kParentIsContainer,
                                        lumora::kCompressionSettingsAtom, 1, nullptr))
    if ((err = host::RemoveAtom(settings->get(), old))) return err;
  if ((err = host::InsertAtomChildren(fresh.get(), lumora::kParentIsContainer, settings->get())))
    return err;
  // Release hands the container over; without it, fresh would dispose on return the very container
  // that settings now holds.
  settings->Reset(fresh.Release());
  return lumora::kNoErr;
}

// The settings the export runs with: the saved ones or the component's
// defaults, changed by the options. 0, or a code with `what` naming the step.
std::int32_t ApplySettings(const Options& o, ExportSession& flattener, std::string* what) {
  // A settings file goes through the component and back: SetSettings loads it, and GetSettings
  // returns the container that is then edited. SetChild depends on this, since it replaces atoms
  // that exist and adds none.
  Container settings;
  if (!o.settingsIn.empty()) {
    *what = o.settingsIn;
    if (std::int32_t err = ReadSettingsFile(o.settingsIn, settings.Out())) return err;
    if (std::int32_t err = flattener.SetSettings(settings.get())) return err;
  }
  *what = "the Flattener's settings";
  if (std::int32_t err = flattener.GetSettings(settings.Out())) return err;
  std::int32_t err = 0;
  if (!err && o.preview) err = SetFlag(settings.get(), "Prev", *o.preview);
  if (!err && o.blur) err = SetFlag(settings.get(), "Blur", *o.blur);
  if (!err && o.importImage) err = SetFlag(settings.get(), "IPre", *o.importImage);
  if (!err && o.divisor) {
    // The divisor is stored as a 16-bit big-endian number: 4 becomes the bytes 00 04. A zero high
    // byte is enough because ParseOptions sets only 2 or 4.
    const std::uint8_t bigEndian[2] = {0, static_cast<std::uint8_t>(*o.divisor)};
    err = SetChild(settings.get(), "PRes", bigEndian, 2);
  }
  // This replaces the whole container, so it takes the address of settings. The flags set above
  // are not lost: they move into the new container with the 'VRWe' atom.
  if (!err && (o.codec || o.quality)) err = ChangeCompression(o, &settings);
  if (!err) err = flattener.SetSettings(settings.get());
  if (!err && !o.settingsOut.empty()) {
    *what = o.settingsOut;
    // The file gets the settings as the component reports them after the change. Run opens the
    // source only later, so the file is written even if IN then cannot be opened or is refused.
    Container used;
    err = flattener.GetSettings(used.Out());
    if (!err) err = WriteSettingsFile(o.settingsOut, used.get());
  }
  return err;
}

// Whether the settings now in the component import the preview image.
bool ImportsPreviewImage(ExportSession& flattener) {
  // Asks the component instead of the options, so the answer covers saved settings and defaults
  // too. Settings that cannot be read count as no import.
  Container settings;
  if (flattener.GetSettings(settings.Out()) != 0) return false;
  const lumora::AtomRef parent =
      host::FindChildAtomById(settings.get(), lumora::kParentIsContainer, kSettingsAtom, 1);
  auto flag = [&](const char(&type)[5]) {
    std::uint8_t value = 0;
    const lumora::AtomRef child =
        parent ? host::FindChildAtomById(settings.get(), parent, lumora::FourCharCode(type), 1) : 0;
    return child && host::CopyAtomDataOut(settings.get(), child, 0, 1, &value, nullptr) == 0 &&
           value != 0;
  };
  // An import flag under a cleared preview flag does not count, so Run does not demand an image
  // name for a preview that is switched off.
  return flag("Prev") && flag("IPre");
}

// A failed export explained in words of its own: exit status 1.
int ExportFailed(const std::string& message) {
  std::fprintf(stderr, "vrexport: %s\n", message.c_str());
  return 1;
}

// Resets the chooser's script when the command ends.
struct ChooserScript {
  ~ChooserScript() { host::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr); }
};

int Run(const std::vector<std::string>& args) {
  Options o;
  if (int status = ParseOptions(args, &o)) return status;
  if (!o.settingsIn.empty() && SamePath(o.settingsIn, o.out))
    return FailMessage("OUT is the settings file; write the movie to another file");
  if (!o.settingsOut.empty() && (SamePath(o.settingsOut, o.in) || SamePath(o.settingsOut, o.out)))
    return FailMessage("--save-settings may not name IN or OUT");
  // A path that does not exist yet gives false here and the run goes on. The error_code overload
  // keeps a failed query from throwing.
  if (std::error_code ec; std::filesystem::is_directory(o.out, ec))
    return FailMessage(o.out + ": OUT is a folder; name the file to write");
  if (SamePath(o.in, o.out))
    return FailMessage(o.out + ": OUT is the source movie IN; write to another file");
  if (o.codec && !CanCompress(*o.codec))
    return FailMessage("--preview-codec: no codec of type '" + FourCharText(*o.codec) +
                       "' can compress here");

  ExportSession flattener;
  if (std::int32_t err = flattener.Open(kFlattenerManufacturer))
    return Fail(o.in + ": the Flattener component (see 'vrexport components')", err);
  std::string what;
  if (std::int32_t err = ApplySettings(o, flattener, &what)) return Fail(o.in + ": " + what, err);

  OpenedMovie source;
  if (std::int32_t err = source.Open(o.in)) return Fail(o.in, err);
  bool valid = false;
  if (std::int32_t err = flattener.Validate(source.movie(), &valid)) return Fail(o.in, err);
  if (!valid)
    return ExportFailed(o.in +
                        ": not a single-node VR panorama or object movie, the only kind the "
                        "Flattener exports (multi-node tours: 'vrexport split')");

  // Declared before the script is set, so every return from here on resets the chooser, also after
  // a failed export.
  ChooserScript resetScript;
  // Kept at function scope because its address goes to the chooser, while the export that asks the
  // chooser runs further down.
  lumora::FileSpec imageSpec{};
  if (!o.previewImage.empty()) {
    const lumora::OSErr err = host::MakeFileSpecFromPath(o.previewImage.c_str(), &imageSpec);
    if (err) return Fail(o.previewImage, err);
    host::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, &imageSpec);
  } else if (ImportsPreviewImage(flattener) && !(isatty(STDIN_FILENO) && isatty(STDERR_FILENO))) {
    // Reached when the settings import an image, none was named, and standard input or standard
    // error is not a terminal, so the file could not be asked for.
    return FailMessage(
        "the settings import the preview from an image file: name it with --preview-image FILE "
        "(or render one with --render-preview)");
  }

  OutputFile output(o.out);
  if (std::int32_t err = output.Prepare()) return Fail(o.out, err);

  std::int32_t result = 0;
  bool cancelled = false;
  {
    // The cancel state is copied out because the progress object ends with this block, before the
    // messages below are printed.
    ExportProgress progress("flattening " + o.in, o.quiet, o.cancelAfter);
    result = flattener.SetProgressCallback(progress.Procedure(), progress.RefCon());
    if (!result) result = flattener.ExportToFile(output.Spec(), source.movie());
    cancelled = progress.Cancelled();
  }
  // The cancel code has more than one source. When the progress object saw no cancel and the
  // chooser's last outcome was kChooserHidden, the image was refused, which gets its own message
  // and status 1. A real Ctrl-C is handled next, and a cancel that fits neither case goes to the
  // general failure.
  if (result == lumora::kUserCanceledErr && !cancelled &&
      host::LastChooserOutcome() == lumora::kChooserHidden)
    return ExportFailed(o.previewImage +
                        ": not an image file any graphics importer reads (JPEG, PNG, BMP, TIFF, "
                        "GIF); the preview image was refused, nothing was written");
  if (result == lumora::kUserCanceledErr && cancelled) {
    std::fprintf(stderr, "vrexport: %s: cancelled; nothing was written\n", o.out.c_str());
    return kCancelledStatus;
  }
  if (result) return Fail("flattening " + o.in + " into " + o.out, result);
  if (std::int32_t err = output.Commit()) return Fail(o.out, err);
  if (!o.quiet) std::printf("%s: flattened from %s\n", o.out.c_str(), o.in.c_str());
  return 0;
}

// Run and kUsage have internal linkage, so other files reach them only through the pointers stored
// here.
const CommandRegistration kRegistration{
    {"flatten", "rewrite a single-node VR movie as one fast-start file", kUsage, &Run}};

}  // namespace
}  // namespace app
