// The standard image compression component (type 'scdi', subtype 'imag'):
// compression settings given out and taken back as info records, a saved
// state and an atom container; its dialogs, answered from a script in runs
// without a person; and compression sequences on pixel maps.
#include "compression/standard_compression.h"

#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codecs/encoder.h"
#include "components/registry.h"
#include "compression/compression_settings.h"
#include "compression/dialog_compression.h"
#include "compression/sequence_coder.h"
#include "core/ops.h"
#include "imaging/still_image.h"
#include "memory/blocks.h"

namespace lumora::platform::compression {
namespace {

// Turns numbered component requests into calls on a per-connection Instance. Entry checks the
// parameter count, finds the Instance through the storage word that the open request set, and
// passes it to the handler of the request. Settings live in the Instance and reach its coder only
// when a sequence begins; frames are then coded until the sequence is ended, begun anew or the
// component is closed. The scripted dialog answer is shared by all instances. Register hands Entry
// to the component registry through a static initializer.
struct Script {
  std::int32_t answer = kScriptedDialogNone;
  std::vector<std::uint8_t> settings;  // container bytes, empty for none
};

// A function-local static is built on first use, so it is ready even for a call made during static
// initialization.
Script& TheScript() {
  static Script script;
  return script;
}

// The state of one open component: made by the open request, deleted by the close request. It owns
// the handles below, including those lent to the caller.
struct Instance {
  CompressionSettings settings;
  Handle testPicture = nullptr;
  Rect testRect{};
  SequenceCoder coder;  // kept across sequences
  // Lent to the caller by BeginSequence and disposed by EndSequence, so the caller's copy is valid
  // only while that sequence runs.
  ImageDescriptionHandle description = nullptr;
  // One buffer reused for the frames. It is not disposed with the sequence, so the last frame's
  // bytes stay readable after the end request.
  Handle data = nullptr;

  // May be called with no sequence running: the description is cleared after disposal, so a second
  // call does not dispose it twice.
  void EndSequence() {
    coder.End();
    if (description) ops::DisposeHandleBlock(description);
    description = nullptr;
  }
  ~Instance() {
    EndSequence();
    if (data) ops::DisposeHandleBlock(data);
    if (testPicture) ops::DisposeHandleBlock(testPicture);
  }
};

// Null means the allocation failed; size 0 gives an empty handle, and the copy is skipped because
// the data pointer of an empty vector may be null.
Handle HandleWith(const void* bytes, std::size_t size) {
  Handle h = ops::NewHandleBlock(static_cast<BlockSize>(size));
  if (h && size) std::memcpy(*h, bytes, size);
  return h;
}

// The bytes of a live handle, or a memory error.
OSErr BytesOf(Handle h, std::vector<std::uint8_t>* out) {
  memory::HandleBlock* block = memory::Lookup(h);
  if (!block) return memory::LastError();
  out->assign(block->data, block->data + block->size);
  return kNoErr;
}

// The type decides what out must point to: a record of the matching field's size, or a Handle
// variable for the last two types. A handle given out is a new copy that the instance does not
// keep.
OSErr GetInfo(Instance& in, OSType type, void* out) {
  if (!out) return kParamErr;
  const CompressionSettings& s = in.settings;
  switch (type) {
    case kPreferenceFlagsInfo:
      std::memcpy(out, &s.preferences, sizeof s.preferences);
      return kNoErr;
    case kSpatialSettingsInfo:
      std::memcpy(out, &s.spatial, sizeof s.spatial);
      return kNoErr;
    case kTemporalSettingsInfo:
      std::memcpy(out, &s.temporal, sizeof s.temporal);
      return kNoErr;
    case kDataRateSettingsInfo:
      std::memcpy(out, &s.dataRate, sizeof s.dataRate);
      return kNoErr;
    case kSettingsStateInfo:
    case kCodecSettingsInfo: {
      const std::vector<std::uint8_t> bytes =
          type == kSettingsStateInfo ? s.WriteState() : s.codecSettings;
      Handle h = HandleWith(bytes.data(), bytes.size());
      *static_cast<Handle*>(out) = h;
      // The handle is stored in either case, so on failure the caller finds null there along with
      // the memory error.
      return h ? static_cast<OSErr>(kNoErr) : ops::LastMemoryError();
    }
    default:
      return kParamErr;
  }
}

// Mirror of GetInfo: value points to a record, or to a variable holding a Handle, not to the
// handle's bytes. Handles are only read, and stay the caller's.
OSErr SetInfo(Instance& in, OSType type, const void* value) {
  if (!value) return kParamErr;
  CompressionSettings& s = in.settings;
  switch (type) {
    case kPreferenceFlagsInfo:
      std::memcpy(&s.preferences, value, sizeof s.preferences);
      return kNoErr;
    case kSpatialSettingsInfo:
      std::memcpy(&s.spatial, value, sizeof s.spatial);
      return kNoErr;
    case kTemporalSettingsInfo:
      std::memcpy(&s.temporal, value, sizeof s.temporal);
      return kNoErr;
    case kDataRateSettingsInfo:
      std::memcpy(&s.dataRate, value, sizeof s.dataRate);
      return kNoErr;
    case kSettingsStateInfo: {
      std::vector<std::uint8_t> bytes;
      if (OSErr err = BytesOf(*static_cast<const Handle*>(value), &bytes)) return err;
      // Read into a separate object first, so a state that cannot be read leaves the current
      // settings as they were.
      CompressionSettings read;
      if (OSErr err = CompressionSettings::ReadState(bytes.data(), bytes.size(), &read)) return err;
      s = std::move(read);
      return kNoErr;
    }
    case kCodecSettingsInfo: {
      Handle h = *static_cast<const Handle*>(value);
      // A null handle is a valid value here and removes the codec settings.
      if (!h) {
        s.codecSettings.clear();
        return kNoErr;
      }
      // BytesOf looks the handle up before it writes, so a bad handle keeps the old codec
      // settings.
      return BytesOf(h, &s.codecSettings);
    }
    default:
      return kParamErr;
  }
}

OSErr GetSettingsText(Instance& in, Handle* out) {
  if (!out) return kParamErr;
  const std::string text = in.settings.Text();
  *out = HandleWith(text.data(), text.size());
  return *out ? static_cast<OSErr>(kNoErr) : ops::LastMemoryError();
}

OSErr SetTestImagePicture(Instance& in, Handle picture, const Rect* rect) {
  Handle copy = nullptr;
  if (picture) {
    // Duplicated before the old picture is disposed, so running out of memory keeps the old one. A
    // null picture removes the test picture.
    copy = ops::DuplicateHandleBlock(picture);
    if (!copy) return ops::LastMemoryError();
  }
  if (in.testPicture) ops::DisposeHandleBlock(in.testPicture);
  in.testPicture = copy;
  in.testRect = rect ? *rect : Rect{};
  return kNoErr;
}

// Both dialogs: the script's answer, else the dialog itself when events can
// reach it. Returns 0 when confirmed, 1 when cancelled, or an error.
ComponentResult AnswerDialog(Instance& in, bool sequence) {
  const Script& script = TheScript();
  if (script.answer == kScriptedDialogCancel) return 1;
  if (script.answer == kScriptedDialogConfirm) {
    // Confirming without scripted settings is like pressing OK with nothing changed.
    if (script.settings.empty()) return 0;
    AtomContainer c = nullptr;
    // The script holds plain bytes, so each dialog builds its own container and disposes it after
    // reading. The answer is not used up: it serves later dialogs too until it is set again.
    if (OSErr err = ops::NewAtomContainerFromBytes(script.settings.data(),
                                                   BlockSize(script.settings.size()), &c))
      return err;
    const OSErr err = in.settings.ReadContainer(c);
    ops::DisposeAtomContainer(c);
    return err;
  }
  if (DialogEventSourceExists())
    return sequence ? RunSequenceDialog(in.settings, in.testPicture)
                    : RunStillDialog(in.settings, in.testPicture);
  // Nothing here may wait for a person without an event source.
  return IsInteractive() ? kInteractiveDialogUnavailableErr : kNoEventSourceErr;
}

OSErr BeginSequence(Instance& in, PixMapHandle source, const Rect* rect,
                    ImageDescriptionHandle* out) {
  if (!out) return kParamErr;
  *out = nullptr;
  // The old sequence ends before the new source is looked at, so a begin that fails on its source
  // leaves no sequence running.
  in.EndSequence();
  codecs::Picture view;
  codecs::Palette palette;
  if (OSErr err = imaging::SourceView(source, rect, &view, &palette)) return err;
  // The size of this view becomes the frame size of the sequence. Settings are handed over only
  // here, so a change made while a sequence runs counts from the next begin.
  if (OSErr err = in.coder.Begin(in.settings.ForEncoder(), view.width, view.height)) return err;
  in.description = ops::NewHandleBlock(0);
  // CompressFrame writes through the description without testing it, so a sequence must not go on
  // without one; both failures below end it.
  if (!in.description) {
    in.EndSequence();
    return ops::LastMemoryError();
  }
  if (OSErr err = codecs::WriteDescription(in.description, in.coder.Description())) {
    in.EndSequence();
    return err;
  }
  *out = in.description;
  return kNoErr;
}

OSErr CompressFrame(Instance& in, PixMapHandle source, const Rect* rect, Handle* data,
                    std::int32_t* size, std::int16_t* notSync) {
  if (!data || !size) return kParamErr;
  if (!in.coder.InSequence()) return kParamErr;  // no sequence begun
  codecs::Picture view;
  codecs::Palette palette;
  if (OSErr err = imaging::SourceView(source, rect, &view, &palette)) return err;
  // A sequence begun at 320 by 240 refuses a 160 by 120 frame here, before the coder sees it.
  if (view.width != in.coder.width() || view.height != in.coder.height()) return kParamErr;
  std::vector<std::uint8_t> bytes;
  bool key = false;
  if (OSErr err = in.coder.Code(view, &bytes, &key)) return err;
  if (!in.data) {
    in.data = ops::NewHandleBlock(0);
    if (!in.data) return ops::LastMemoryError();
  }
  // The resize reports failure only through LastMemoryError. The handle is dereferenced after it,
  // since resizing may move the block.
  ops::SetHandleBlockSize(in.data, static_cast<BlockSize>(bytes.size()));
  if (OSErr err = ops::LastMemoryError()) return err;
  std::memcpy(*in.data, bytes.data(), bytes.size());
  // The description lent to the caller follows the newest frame's size.
  reinterpret_cast<ImageDescription*>(*in.description)->dataSize = std::int32_t(bytes.size());
  *data = in.data;
  *size = std::int32_t(bytes.size());
  if (notSync) *notSync = key ? 0 : kFrameNotSync;
  return kNoErr;
}

// The parameter count each request takes.
int ParameterCount(std::int16_t selector) {
  // Also the list of known requests: -2 marks an unknown one, which Entry refuses and the can-do
  // request answers with 0. A new request needs a case here as well as in Entry.
  switch (selector) {
    case kComponentOpenSelect:
    case kComponentCanDoSelect:
    case kSetCompressionSettingsFromContainerSelect:
    case kGetCompressionSettingsTextSelect:
    case kGetCompressionSettingsContainerSelect:
      return 1;
    case kComponentCloseSelect:
      return -1;  // any
    case kComponentVersionSelect:
    case kRunCompressionDialogSelect:
    case kRequestImageSettingsSelect:
    case kEndCompressionSequenceSelect:
      return 0;
    case kGetCompressionInfoSelect:
    case kSetCompressionInfoSelect:
    case kChooseDefaultSettingsSelect:
      return 2;
    case kSetTestImagePictureSelect:
    case kBeginCompressionSequenceSelect:
      return 3;
    case kCompressSequenceFrameSelect:
      return 5;
    default:
      return -2;
  }
}

ComponentResult Entry(ComponentParameters* params, Word storage) {
  if (!params) return kParamErr;
  const std::int16_t what = params->what;
  const int expected = ParameterCount(what);
  if (expected == -2) return kBadComponentSelector;
  // Checked before any parameter is read, so the fixed indexes below stay in range: a frame
  // request with 4 parameters instead of 5 is refused rather than reading w[4].
  if (expected >= 0 && ParamCount(params) != expected) return kBadComponentSelector;
  const Word* w = ParamWords(params);
  auto* in = reinterpret_cast<Instance*>(storage);
  // These requests work without an Instance, so they come before the null test.
  switch (what) {
    case kComponentOpenSelect: {
      auto* made = new Instance();
      // The pointer stored here comes back as the storage argument of later requests.
      ops::SetInstanceStorage(FromWord<ComponentInstance>(w[0]), ToWord(made));
      return kNoErr;
    }
    case kComponentCloseSelect:
      // Deleting null does nothing, so closing without an Instance is harmless.
      delete in;
      return kNoErr;
    case kComponentVersionSelect:
      return 0x00010000;
    case kComponentCanDoSelect:
      return ParameterCount(static_cast<std::int16_t>(w[0])) != -2 ? 1 : 0;
    default:
      break;
  }
  if (!in) return kInvalidComponentErr;
  switch (what) {
    case kGetCompressionInfoSelect:
      return GetInfo(*in, FromWord<OSType>(w[0]), FromWord<void*>(w[1]));
    case kSetCompressionInfoSelect:
      return SetInfo(*in, FromWord<OSType>(w[0]), FromWord<const void*>(w[1]));
    case kGetCompressionSettingsContainerSelect: {
      auto* out = FromWord<AtomContainer*>(w[0]);
      if (!out) return kParamErr;
      return in->settings.WriteContainer(out);
    }
    case kSetCompressionSettingsFromContainerSelect:
      return in->settings.ReadContainer(FromWord<AtomContainer>(w[0]));
    case kChooseDefaultSettingsSelect: {
      // Defaults replace the whole settings object, so the preference flags are carried across by
      // hand.
      const std::uint32_t preferences = in->settings.preferences;
      in->settings = CompressionSettings::Defaults(FromWord<std::int16_t>(w[1]) != 0);
      in->settings.preferences = preferences;
      return kNoErr;
    }
    case kSetTestImagePictureSelect:
      return SetTestImagePicture(*in, FromWord<Handle>(w[0]), FromWord<const Rect*>(w[1]));
    case kRunCompressionDialogSelect: {
      const ComponentResult r = AnswerDialog(*in, true);
      // Only this request turns a cancel into an error code; the image settings request below
      // returns the plain 1.
      return r == 1 ? kUserCanceledErr : r;
    }
    case kRequestImageSettingsSelect:
      return AnswerDialog(*in, false);
    case kGetCompressionSettingsTextSelect:
      return GetSettingsText(*in, FromWord<Handle*>(w[0]));
    case kBeginCompressionSequenceSelect:
      return BeginSequence(*in, FromWord<PixMapHandle>(w[0]), FromWord<const Rect*>(w[1]),
                           FromWord<ImageDescriptionHandle*>(w[2]));
    case kCompressSequenceFrameSelect:
      return CompressFrame(*in, FromWord<PixMapHandle>(w[0]), FromWord<const Rect*>(w[1]),
                           FromWord<Handle*>(w[2]), FromWord<std::int32_t*>(w[3]),
                           FromWord<std::int16_t*>(w[4]));
    case kEndCompressionSequenceSelect:
      in->EndSequence();
      return kNoErr;
    default:
      return kBadComponentSelector;
  }
}

void Register() {
  components::ComponentRecord r;
  r.description = {kStandardCompressionType, kStandardCompressionSubType, FourCharCode("crvt"), 0,
                   0};
  r.name = "Standard Image Compression";
  r.info = "Compression settings, dialogs and compression sequences";
  // Same number as the version request returns in Entry; change both together.
  r.version = 0x00010000;
  r.entry = &Entry;
  components::RegisterComponent(std::move(r));
}

// The initializer exists for its side effect: it adds the registrar when the program starts, and
// the comma yields true.
const bool kRegistered = (components::AddRegistrar(&Register), true);

}  // namespace

bool StandardCompressionRegistered() {
  return kRegistered;
}

}  // namespace lumora::platform::compression

namespace lumora::platform::ops {

// Nothing is stored until every check has passed, so a refused call keeps the earlier script.
// Settings are accepted only with a confirm answer, and are copied, so the caller may dispose the
// container afterwards.
OSErr SetScriptedCompressionDialogAnswer(std::int32_t answer, AtomContainer settings) {
  using namespace lumora::platform::compression;
  if (answer != kScriptedDialogNone && answer != kScriptedDialogConfirm &&
      answer != kScriptedDialogCancel)
    return kParamErr;
  std::vector<std::uint8_t> bytes;
  if (settings) {
    if (answer != kScriptedDialogConfirm) return kParamErr;
    if (OSErr err = ValidateAtomContainer(settings)) return err;
    memory::HandleBlock* block = memory::Lookup(settings);
    if (!block) return memory::LastError();
    bytes.assign(block->data, block->data + block->size);
  }
  Script& s = TheScript();
  s.answer = answer;
  // Replaces earlier settings even when none were given, so they cannot leak into a later plain
  // confirm.
  s.settings = std::move(bytes);
  return kNoErr;
}

}  // namespace lumora::platform::ops
