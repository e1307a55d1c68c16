/*
 * Turns typed calls into requests for the standard image compression component: each wrapper packs
 * its arguments as words and sends them with a select code through CallRequest to an instance the
 * caller has already opened. On top of these, ApplyCompressionDefaults loads a fixed set of
 * settings, and MakeFirstSavedState uses it on a temporary instance to produce the state kept in
 * the shared globals. CompressionInstance ties an open instance to a scope. Errors come back as
 * the component's own result codes, with 0 for success.
 */
#include "objectcompressor/standard_compression.h"

#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "host/host_ops.h"
#include "objectcompressor/component_request.h"

namespace vrx::objectcompressor {
namespace {

using lumora::ToWord;

constexpr lumora::SpatialSettings kDefaultSpatial{lumora::FourCharCode("SVQ1"), 0, 16, 0x200};
constexpr lumora::TemporalSettings kDefaultTemporal{0x200, 0, 100};
constexpr lumora::DataRateSettings kDefaultDataRate{92160, 83, 0x100, 0x100};

}  // namespace

ComponentResult SetCompressionInfo(ComponentInstance instance, lumora::OSType infoType,
                                   const void* value) {
  return CallRequest(instance, lumora::kSetCompressionInfoSelect,
                     {ToWord(infoType), ToWord(value)});
}

ComponentResult GetCompressionInfo(ComponentInstance instance, lumora::OSType infoType,
                                   void* value) {
  return CallRequest(instance, lumora::kGetCompressionInfoSelect,
                     {ToWord(infoType), ToWord(value)});
}

// The component reads the flags through a pointer, here to this function's own parameter, so the
// pointer holds good just for the length of the call.
ComponentResult SetPreferences(ComponentInstance instance, std::uint32_t flags) {
  return SetCompressionInfo(instance, lumora::kPreferenceFlagsInfo, &flags);
}

// Passes the address of the handle variable, not the handle itself, matching the way
// GetCompressionInfo fills a handle variable for the same info type.
ComponentResult SetSavedState(ComponentInstance instance, lumora::Handle state) {
  return SetCompressionInfo(instance, lumora::kSettingsStateInfo, &state);
}

ComponentResult GetCompressionSettingsContainer(ComponentInstance instance,
                                                lumora::AtomContainer* container) {
  return CallRequest(instance, lumora::kGetCompressionSettingsContainerSelect, {ToWord(container)});
}

ComponentResult SetCompressionSettingsFromContainer(ComponentInstance instance,
                                                    lumora::AtomContainer container) {
  return CallRequest(instance, lumora::kSetCompressionSettingsFromContainerSelect,
                     {ToWord(container)});
}

// The second argument is built as a 16-bit value before ToWord widens it, so the cast is part of
// the request's argument layout.
ComponentResult ChooseDefaultSettings(ComponentInstance instance) {
  return CallRequest(instance, lumora::kChooseDefaultSettingsSelect,
                     {lumora::Word(0), ToWord(std::int16_t{1})});
}

ComponentResult BeginCompressionSequence(ComponentInstance instance, lumora::PixMapHandle source,
                                         lumora::ImageDescriptionHandle* description) {
  return CallRequest(instance, lumora::kBeginCompressionSequenceSelect,
                     {ToWord(source), lumora::Word(0), ToWord(description)});
}

ComponentResult CompressSequenceFrame(ComponentInstance instance, lumora::PixMapHandle source,
                                      lumora::Handle* data, std::int32_t* size,
                                      std::int16_t* notSync) {
  return CallRequest(
      instance, lumora::kCompressSequenceFrameSelect,
      {ToWord(source), lumora::Word(0), ToWord(data), ToWord(size), ToWord(notSync)});
}

ComponentResult EndCompressionSequence(ComponentInstance instance) {
  return CallRequest(instance, lumora::kEndCompressionSequenceSelect, {});
}

// Settings accepted before a failing call stay on the instance, so after an error it holds a mix
// of defaults and its earlier values.
ComponentResult ApplyCompressionDefaults(ComponentInstance instance) {
  if (ComponentResult r = SetPreferences(instance, kCompressionPreferences)) return r;
  if (ComponentResult r =
          SetCompressionInfo(instance, lumora::kSpatialSettingsInfo, &kDefaultSpatial))
    return r;
  if (ComponentResult r =
          SetCompressionInfo(instance, lumora::kTemporalSettingsInfo, &kDefaultTemporal))
    return r;
  return SetCompressionInfo(instance, lumora::kDataRateSettingsInfo, &kDefaultDataRate);
}

// An existing state is left untouched. Once the instance is open, each way out closes it.
ComponentResult MakeFirstSavedState(ObjectCompressorGlobals* storage) {
  if (!storage) return lumora::kParamErr;
  if (storage->compressionState) return lumora::kNoErr;
  ComponentInstance instance = nullptr;
  if (lumora::OSErr err = host::OpenDefaultComponentInstance(
          lumora::kStandardCompressionType, lumora::kStandardCompressionSubType, &instance))
    return err;
  if (!instance) return lumora::kNoCodecErr;
  // A refusal may have come at any of the four settings, so the preferences are sent again before
  // the component chooses for itself. The result of that resend is ignored; only a failing choice
  // ends the attempt.
  if (ApplyCompressionDefaults(instance) != 0) {
    SetPreferences(instance, kCompressionPreferences);
    if (ComponentResult r = ChooseDefaultSettings(instance)) {
      host::CloseComponentInstance(instance);
      return r;
    }
  }
  lumora::Handle state = nullptr;
  const ComponentResult result = GetCompressionInfo(instance, lumora::kSettingsStateInfo, &state);
  // Stored on success only, so after a failure compressionState is still null and a later call
  // tries again. The handle outlives the instance it was read from.
  if (result == 0) storage->compressionState = state;
  host::CloseComponentInstance(instance);
  return result;
}

// A constructor has no result code, so a failed open shows only as a null instance; test the
// object before using get().
CompressionInstance::CompressionInstance()
    : instance_(host::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                             lumora::kStandardCompressionSubType)) {}

CompressionInstance::~CompressionInstance() {
  if (instance_) host::CloseComponentInstance(instance_);
}

}  // namespace vrx::objectcompressor
