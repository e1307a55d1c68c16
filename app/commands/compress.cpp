// vrexport compress IN OUT: re-encodes the views of a VR object movie with
// interframe compression in square blocks of neighbouring views, aiming at a
// target size, through the Object Compressor component, driven as the
// host's export user interface drives it: find it, open it, SetSettings,
// ValidateMovie, SetProgressCallback, ExportToFile, close it.
//
// The target size and the compression data rate are two views of one
// setting: like the component's settings dialog, this command turns the
// target size into the data rate of the compression settings (bytes per
// second over the duration of the object movie's image media).
#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "export_session.h"
#include "json_text.h"
#include "messages.h"
#include "movie_info/movie_summary.h"
#include "option_values.h"
#include "platform_ops.h"

namespace app {
namespace {

using lumora::AtomContainer;
using lumora::OSType;

// Turns the command line into one settings container for the Object Compressor and runs a single
// export with it. ParseOptions fills Options; ApplySettings merges them with the saved or default
// settings and leaves in Plan the figures Run needs for its messages. The source movie is opened
// before the settings are made, because the data rate depends on its image duration and the target
// may depend on its size. Container and StandardCompression release what they hold when their
// scope ends. Run commits the output only after an export result of 0.
constexpr OSType kObjectCompressorManufacturer = lumora::FourCharCode("vrob");
constexpr OSType kBlockSizeAtom = lumora::FourCharCode("bsiz");
constexpr OSType kTargetSizeAtom = lumora::FourCharCode("tsiz");
constexpr int kCancelledStatus = 130;     // as a shell reports a program stopped by Ctrl-C
// With a target of 1000 KB, the note in Run appears above 1150000 bytes.
constexpr double kReachableShare = 1.15;  // output over target beyond which it was out of reach

// The ranges given here are coded again in ParseOptions, so both have to change together. With B =
// 5 the stated bound is (5 + 1) / 2 = 3 frames: the key frame and two difference frames.
const char kUsage[] =
    "usage: vrexport compress IN OUT [options]\n"
    "\n"
    "Re-encodes the views of the VR object movie IN with interframe compression\n"
    "and writes the new object movie OUT. The views are grouped into square\n"
    "blocks of neighbouring views; each block has one key frame at its centre\n"
    "and every other view is a difference frame against its neighbour toward\n"
    "the centre, so any view shows after decoding at most (B + 1) / 2 frames.\n"
    "The amount of compression follows a target size for the output.\n"
    "\n"
    "OUT is written under a temporary name in its folder and takes its name only\n"
    "when the export succeeded; on any failure, or Ctrl-C, no new file remains\n"
    "and a file that was at OUT before stays as it was. IN is never changed, and\n"
    "OUT may not be IN.\n"
    "\n"
    "options (the defaults are the component's):\n"
    "  --block B           block edge in views: 1, 3, 5 (default) or 7\n"
    "  --target-kb N       target size of OUT in KBytes (1 KByte = 1000 bytes);\n"
    "                      default: the settings' target size, else the size of\n"
    "                      IN's media data\n"
    "  --codec TYPE        codec of the new image track, a four-character type\n"
    "                      such as SVQ1 (default), jpeg or cvid\n"
    "  --quality Q         spatial quality 0 .. 1024 (default 512)\n"
    "  --settings FILE     start from settings saved before (the bytes of the\n"
    "                      component's settings container); the options above\n"
    "                      change them\n"
    "  --save-settings FILE  save the settings used, in the same form\n"
    "  --quiet             no progress bar and no closing line (the bar is only\n"
    "                      drawn when standard error is a terminal)\n"
    "  --cancel-after N    for tests: act as if Ctrl-C were pressed at the N-th\n"
    "                      progress report\n"
    "\n"
    "exit status: 0 done; 1 the export failed (the message names the file and\n"
    "the reason); 2 bad arguments; 130 cancelled with Ctrl-C.\n";

// An empty optional means the option was not given and the settings keep their value, which
// differs from a given 0, a valid quality. cancelAfter can use 0 for "not given" because the
// option itself starts at 1.
struct Options {
  std::string in, out;
  std::optional<std::int32_t> blockEdge;
  std::optional<double> targetKB;
  std::optional<OSType> codec;
  std::optional<std::uint32_t> quality;
  std::string settingsIn, settingsOut;
  bool quiet = false;
  long cancelAfter = 0;
};

// 0 on success, else the exit status of a usage error (after its message).
int ParseOptions(const std::vector<std::string>& args, Options* o) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and moves i past it, so in "--settings
    // --quiet" the file is named "--quiet". Returns false at the end of the list.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--block") {
      std::optional<long> b;
      if (!value(&v) || !(b = ParseInteger(v, 1, 7)) || *b % 2 == 0)
        return FailMessage("--block needs a block edge of 1, 3, 5 or 7");
      o->blockEdge = std::int32_t(*b);
    } else if (a == "--target-kb") {
      char* end = nullptr;
      double kb = 0;
      if (value(&v)) kb = std::strtod(v.c_str(), &end);
      // An empty v covers both a missing value and an empty argument, and *end rejects trailing
      // text such as "12x". strtod also accepts "nan", which would slip through both range
      // comparisons, hence isfinite.
      if (v.empty() || !end || *end != 0 || !std::isfinite(kb) || kb < 1 || kb > 4e9)
        return FailMessage("--target-kb needs a size in KBytes from 1 to 4000000000");
      o->targetKB = kb;
    } else if (a == "--codec") {
      if (!value(&v) || !(o->codec = ParseCodecType(v)))
        return FailMessage("--codec needs a codec type of 1 to 4 characters");
    } else if (a == "--quality") {
      std::optional<long> q;
      if (!value(&v) || !(q = ParseInteger(v, 0, 1024)))
        return FailMessage("--quality needs a number from 0 to 1024");
      o->quality = std::uint32_t(*q);
    } else if (a == "--settings") {
      if (!value(&o->settingsIn)) return FailMessage("--settings needs a FILE");
    } else if (a == "--save-settings") {
      if (!value(&o->settingsOut)) return FailMessage("--save-settings needs a FILE");
    } else if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--cancel-after") {
      std::optional<long> n;
      if (!value(&v) || !(n = ParseInteger(v, 1, 1L << 30)))
        return FailMessage("--cancel-after needs a positive number");
      o->cancelAfter = *n;
    } else if (a.size() > 1 && a[0] == '-') {
      return FailMessage("compress: unknown option '" + a + "'; see 'vrexport help compress'");
    } else {
      // A lone "-" and an empty argument also land here as file names. A file whose name starts
      // with a dash has to be given as "./-name".
      files.push_back(a);
    }
  }
  if (files.size() != 2)
    return FailMessage("compress needs IN and OUT; see 'vrexport help compress'");
  o->in = files[0];
  o->out = files[1];
  return 0;
}

// An entry of the right type that cannot compress does not end the search, because a later entry
// of the same type may. A failed listing counts as "cannot compress", so Run refuses the codec.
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
  ~Container() { host::DisposeAtomContainer(c_); }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  // For calls that return a new container through a pointer. The old container is disposed first,
  // so one object can be filled repeatedly without a leak, but a value taken from get() earlier is
  // dead afterwards.
  AtomContainer* Out() {
    host::DisposeAtomContainer(c_);
    c_ = nullptr;
    return &c_;
  }
  AtomContainer get() const { return c_; }

 private:
  AtomContainer c_ = nullptr;
};

// A standard image compression instance, closed with the object.
class StandardCompression {
 public:
  StandardCompression() {
    if (host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                           lumora::kStandardCompressionSubType, &instance_) != 0)
      instance_ = nullptr;
  }
  ~StandardCompression() {
    if (instance_) host::CloseComponentInstance(instance_);
  }
  StandardCompression(const StandardCompression&) = delete;
  StandardCompression& operator=(const StandardCompression&) = delete;
  explicit operator bool() const { return instance_ != nullptr; }

  // Packs the words in order into a request with room for two, so params may hold at most two;
  // paramSize counts their bytes. Words made from addresses need their objects alive until the
  // call returns.
  std::int32_t Call(std::int16_t selector, std::initializer_list<lumora::Word> params) {
    lumora::ComponentRequest<2> request{};
    request.head.what = selector;
    request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
    std::size_t n = 0;
    for (lumora::Word w : params) request.params[n++] = w;
    return host::CallComponent(instance_, &request.head);
  }
  // The request carries no size for value, so it must point to the structure that belongs to info,
  // as SpatialSettings belongs to kSpatialSettingsInfo. The same holds for Set.
  std::int32_t Get(OSType info, void* value) {
    return Call(lumora::kGetCompressionInfoSelect, {lumora::ToWord(info), lumora::ToWord(value)});
  }
  std::int32_t Set(OSType info, const void* value) {
    return Call(lumora::kSetCompressionInfoSelect, {lumora::ToWord(info), lumora::ToWord(value)});
  }

 private:
  lumora::ComponentInstance instance_ = nullptr;
};

// Its own inverse, so it serves for reading and writing: 3 becomes 0x03000000 and 0x03000000
// becomes 3. ApplySettings uses it to turn the big-endian block index into host order and back.
std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The component's 'tsiz' form: the byte-reversed whole number of KBytes,
// stored as a float in host order.
void EncodeTargetSize(double kb, std::uint8_t bytes[4]) {
  // The cap is 2^24 - 1, so after the swap the low byte is zero and the other 24 bits fit a float
  // exactly. 1000 is 0x000003E8, swaps to 0xE8030000 and is stored as -402456576.0. Fractions of a
  // KByte are dropped.
  const auto whole = std::uint32_t(std::min(kb, 16777215.0));
  const float stored = float(std::int32_t(Swap32(whole)));
  std::memcpy(bytes, &stored, 4);
}

double DecodeTargetSize(const std::uint8_t bytes[4]) {
  float stored = 0;
  std::memcpy(&stored, bytes, 4);
  // The range test comes before the cast because converting a float outside the int32 range is
  // undefined. A result of 0 stands for no usable size, and ApplySettings then measures the movie
  // instead.
  if (!std::isfinite(stored) || stored >= 2147483648.0f || stored < -2147483648.0f) return 0;
  return double(Swap32(std::uint32_t(std::int32_t(stored))));
}

// Up to four bytes of a root atom; false when it is missing.
bool ReadRootAtom(AtomContainer c, OSType type, std::uint8_t bytes[4]) {
  // Zeroed first, so an atom of fewer than four bytes does not leave bytes of the previous read
  // behind; ApplySettings uses one buffer for both atoms.
  std::memset(bytes, 0, 4);
  const lumora::AtomRef atom = host::FindChildAtom(c, lumora::kParentIsContainer, type, 1, 0);
  return atom && host::CopyAtomDataOut(c, atom, 1, 4, bytes, nullptr) == 0;
}

// What the target size is measured against: the object movie's image media.
struct ImageMedia {
  lumora::TimeScale timeScale = 0;
  lumora::TimeValue duration = 0;
};

lumora::OSType MediaTypeOf(lumora::Track track) {
  lumora::Media media = track ? host::GetTrackMediaOf(track) : nullptr;
  lumora::OSType type = 0;
  if (media) host::GetMediaHandlerType(media, &type, nullptr, nullptr);
  return type;
}

ImageMedia FindImageMedia(lumora::Movie movie) {
  ImageMedia image;
  lumora::Track object = nullptr;
  for (std::int32_t i = 1, n = host::CountMovieTracks(movie); i <= n; ++i) {
    lumora::Track t = host::GetIndexedMovieTrack(movie, i);
    // The loop runs on to the end, so with more than one 'obje' track the last one is used.
    if (MediaTypeOf(t) == lumora::FourCharCode("obje")) object = t;
  }
  lumora::Track track =
      object ? host::GetTrackReferenceAt(object, lumora::FourCharCode("imgt"), 1) : nullptr;
  lumora::Media media = track ? host::GetTrackMediaOf(track) : nullptr;
  // The zero duration returned here tells ApplySettings to leave the data rate as the settings
  // have it.
  if (!media) return image;
  image.timeScale = host::GetMediaTimeScaleValue(media);
  image.duration = host::GetMediaDurationValue(media);
  return image;
}

// Filled by ApplySettings and read by Run only after that succeeded. Nothing in it drives the
// export; it serves to explain errors and to report the size reached.
struct Plan {
  double targetKB = 0;
  std::int32_t blockIndex = 0;  // as the settings hold it (not checked here)
  OSType codec = 0;
  std::uint32_t minQuality = 0;  // the lowest spatial quality the data rate may use
};

// The settings the export runs with: the saved ones or the component's
// defaults, changed by the options, with the target size as the data rate.
// 0, or a code with `what` naming the step.
std::int32_t ApplySettings(const Options& o, lumora::Movie movie, ExportSession& compressor,
                           Plan* plan, std::string* what) {
  Container settings;
  if (!o.settingsIn.empty()) {
    *what = o.settingsIn;
    if (std::int32_t err = ReadSettingsFile(o.settingsIn, settings.Out())) return err;
    if (std::int32_t err = compressor.SetSettings(settings.get())) return err;
  }
  *what = "the Object Compressor's settings";
  // Read back from the component even when a file was loaded, so the changes below start from the
  // settings as the component now holds them.
  if (std::int32_t err = compressor.GetSettings(settings.Out())) return err;

  std::uint8_t bytes[4];
  // Index 3, the block of 5 views, applies when the atom is absent. The atom holds an index while
  // --block gives an edge: 1, 3, 5 and 7 become (edge + 1) / 2 = 1, 2, 3 and 4.
  std::uint32_t blockIndex = 3;
  if (ReadRootAtom(settings.get(), kBlockSizeAtom, bytes)) {
    std::memcpy(&blockIndex, bytes, 4);
    blockIndex = Swap32(blockIndex);
  }
  if (o.blockEdge) blockIndex = std::uint32_t(*o.blockEdge + 1) / 2;
  plan->blockIndex = std::int32_t(blockIndex);

  double target =
      ReadRootAtom(settings.get(), kTargetSizeAtom, bytes) ? DecodeTargetSize(bytes) : 0;
  // Without a usable stored size, the movie's own data over its whole duration becomes the target:
  // 2500000 bytes give 2500 KB. An explicit --target-kb overrides both.
  if (target < 0.001)
    target = double(
        float(host::MeasureMovieDataSize(movie, 0, host::GetMovieDurationValue(movie))) * 0.001f);
  if (o.targetKB) target = *o.targetKB;
  plan->targetKB = target;

  StandardCompression scdi;
  if (!scdi) return lumora::kNoCodecErr;
  Container fresh;
  // The current settings are loaded into the standard compression component first, so that each
  // Get returns them and each Set changes only the fields altered in between.
  std::int32_t err = scdi.Call(lumora::kSetCompressionSettingsFromContainerSelect,
                               {lumora::ToWord(settings.get())});
  lumora::SpatialSettings spatial{};
  if (!err) err = scdi.Get(lumora::kSpatialSettingsInfo, &spatial);
  if (!err) {
    if (o.codec) spatial.codecType = *o.codec;
    if (o.quality) spatial.spatialQuality = *o.quality;
    err = scdi.Set(lumora::kSpatialSettingsInfo, &spatial);
  }
  const ImageMedia image = FindImageMedia(movie);
  lumora::DataRateSettings rate{};
  if (!err) err = scdi.Get(lumora::kDataRateSettingsInfo, &rate);
  plan->codec = spatial.codecType;
  plan->minQuality = rate.minSpatialQuality;
  // A zero duration cannot be divided by, so the rate then stays as it was. Otherwise 600 KB at
  // time scale 600 and duration 6000, which is 10 seconds, give 600 * 600 / 6000 * 1000 = 60000
  // bytes per second. The cap keeps the conversion within 32 bits. The other fields, such as the
  // minimum quality, go back as they were read.
  if (!err && image.duration > 0) {
    const double bytesPerSecond = double(image.timeScale) * target / image.duration * 1000.0;
    rate.dataRate = std::uint32_t(std::min(bytesPerSecond, 4294967295.0));
    err = scdi.Set(lumora::kDataRateSettingsInfo, &rate);
  }
  if (!err)
    err = scdi.Call(lumora::kGetCompressionSettingsContainerSelect, {lumora::ToWord(fresh.Out())});
  if (err) return err;

  const std::uint32_t bigEndianIndex = Swap32(blockIndex);
  EncodeTargetSize(target, bytes);
  // fresh was filled by the standard compression component, so the block and target size atoms are
  // added to it before the whole is handed to the compressor.
  err = host::InsertChildAtom(fresh.get(), lumora::kParentIsContainer, kBlockSizeAtom, 1, 0, 4,
                              &bigEndianIndex, nullptr);
  if (!err)
    err = host::InsertChildAtom(fresh.get(), lumora::kParentIsContainer, kTargetSizeAtom, 1, 0, 4,
                                bytes, nullptr);
  if (!err) err = compressor.SetSettings(fresh.get());
  if (!err && !o.settingsOut.empty()) {
    *what = o.settingsOut;
    // What gets saved is the component's own answer after SetSettings. It is written before the
    // export, so the file remains even when the export fails. One file given to both settings
    // options is read first and rewritten here.
    Container used;
    err = compressor.GetSettings(used.Out());
    if (!err) err = WriteSettingsFile(o.settingsOut, used.get());
  }
  return err;
}

int ExportFailed(const std::string& message) {
  std::fprintf(stderr, "vrexport: %s\n", message.c_str());
  return 1;
}

std::string KBytes(double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f KB", bytes / 1000.0);
  return text;
}

int Run(const std::vector<std::string>& args) {
  Options o;
  if (int status = ParseOptions(args, &o)) return status;
  if (!o.settingsIn.empty() && SamePath(o.settingsIn, o.out))
    return FailMessage("OUT is the settings file; write the movie to another file");
  if (!o.settingsOut.empty() && (SamePath(o.settingsOut, o.in) || SamePath(o.settingsOut, o.out)))
    return FailMessage("--save-settings may not name IN or OUT");
  if (SamePath(o.in, o.out))
    return FailMessage(o.out + ": OUT is the source movie IN; write to another file");
  if (o.codec && !CanCompress(*o.codec))
    return FailMessage("--codec: no codec of type '" + FourCharText(*o.codec) +
                       "' can compress here");

  ExportSession compressor;
  if (std::int32_t err = compressor.Open(kObjectCompressorManufacturer))
    return Fail("the Object Compressor component (see 'vrexport components')", err);

  OpenedMovie source;
  if (std::int32_t err = source.Open(o.in)) return Fail(o.in, err);
  bool valid = false;
  if (std::int32_t err = compressor.Validate(source.movie(), &valid)) return Fail(o.in, err);
  if (!valid)
    return ExportFailed(o.in +
                        ": not a VR object movie (it needs an object track and a video "
                        "track), the only kind the Object Compressor exports; nothing was written");

  Plan plan;
  std::string what;
  if (std::int32_t err = ApplySettings(o, source.movie(), compressor, &plan, &what))
    return Fail(what, err);

  OutputFile output(o.out);
  if (std::int32_t err = output.Prepare()) return Fail(o.out, err);

  std::int32_t result = 0;
  bool cancelled = false;
  {
    // The progress object ends with this block, before the messages below are printed, so its
    // cancel state is copied out while it still exists. If the callback cannot be set, the export
    // is skipped.
    ExportProgress progress("compressing " + o.in, o.quiet, o.cancelAfter);
    result = compressor.SetProgressCallback(progress.Procedure(), progress.RefCon());
    if (!result) result = compressor.ExportToFile(output.Spec(), source.movie());
    cancelled = progress.Cancelled();
  }
  // Both conditions are needed: a cancel code without a cancel seen by the progress object is not
  // reported as Ctrl-C but falls through to the general failure.
  if (result == lumora::kUserCanceledErr && cancelled) {
    std::fprintf(stderr, "vrexport: %s: cancelled; nothing was written\n", o.out.c_str());
    return kCancelledStatus;
  }
  // --block can only give an index of 1 to 4, so a value outside that range comes from the
  // settings. This is tested first because the next branch explains the same result code
  // differently.
  if (result == lumora::kParamErr && (plan.blockIndex < 1 || plan.blockIndex > 4))
    return ExportFailed(o.in + ": the settings' block size 'bsiz' is " +
                        std::to_string(plan.blockIndex) +
                        ", not 1 to 4 (blocks of 1, 3, 5 or 7 views) (" + DescribeResult(result) +
                        "); nothing was written to " + o.out);
  if (result == lumora::kParamErr)
    return ExportFailed(o.in + ": not an object movie the Object Compressor can read (its " +
                        "object track needs an 'imgt' reference to a video track of the views) (" +
                        DescribeResult(result) + "); nothing was written to " + o.out);
  if (result == lumora::kEOFErr)
    return ExportFailed(o.in + ": its image track ends before the last view (" +
                        DescribeResult(result) + "); nothing was written to " + o.out);
  if (result) return Fail("compressing " + o.in + " into " + o.out, result);
  if (std::int32_t err = output.Commit()) return Fail(o.out, err);
  // With the error_code overload, a failed size query does not throw after the movie has already
  // been committed; the comparison with the target is then skipped.
  std::error_code ec;
  const auto size = std::filesystem::file_size(o.out, ec);
  // The rate control comes within a few percent wherever the codec can go:
  // far above, the target lies below what it reaches at the lowest quality
  // the settings allow.
  if (!ec && plan.targetKB > 0 && double(size) > plan.targetKB * 1000.0 * kReachableShare) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", (double(size) / (plan.targetKB * 1000.0) - 1) * 100);
    std::fprintf(stderr,
                 "vrexport: note: %s is %s, %s above the target %s: the target is below what "
                 "'%s' reaches on these views at the lowest quality the settings allow "
                 "(minimum spatial quality %u of 1024), beside the other tracks copied as "
                 "they are; a lower minimum quality, another codec or larger blocks may "
                 "reach it\n",
                 o.out.c_str(), KBytes(double(size)).c_str(), text,
                 KBytes(plan.targetKB * 1000.0).c_str(), FourCharText(plan.codec).c_str(),
                 unsigned(plan.minQuality));
  }
  if (!o.quiet) {
    std::printf("%s: %s (target %s), compressed from %s\n", o.out.c_str(),
                KBytes(double(size)).c_str(), KBytes(plan.targetKB * 1000.0).c_str(), o.in.c_str());
  }
  return 0;
}

const CommandRegistration kRegistration{
    {"compress", "re-encode a VR object movie with interframe compression near a target size",
     kUsage, &Run}};

}  // namespace
}  // namespace app
