// The host's standard image compression component ('scdi', 'imag') as the
// Object Compressor uses it: requests on an open instance, the default
// settings it applies, and the first saved state it makes.
#pragma once

#include <lumora/image_compression.h>
#include <lumora/types.h>

#include <cstdint>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

using lumora::ComponentInstance;
using lumora::ComponentResult;

// Preference flags of every use, and of the settings container GetSettings
// hands out.
inline constexpr std::uint32_t kCompressionPreferences = 0x24;
inline constexpr std::uint32_t kSettingsContainerPreferences = 0x25;

ComponentResult SetCompressionInfo(ComponentInstance instance, lumora::OSType infoType,
                                   const void* value);
ComponentResult GetCompressionInfo(ComponentInstance instance, lumora::OSType infoType,
                                   void* value);
ComponentResult SetPreferences(ComponentInstance instance, std::uint32_t flags);
ComponentResult SetSavedState(ComponentInstance instance, lumora::Handle state);
ComponentResult GetCompressionSettingsContainer(ComponentInstance instance,
                                                lumora::AtomContainer* container);
ComponentResult SetCompressionSettingsFromContainer(ComponentInstance instance,
                                                    lumora::AtomContainer container);
ComponentResult ChooseDefaultSettings(ComponentInstance instance);
ComponentResult BeginCompressionSequence(ComponentInstance instance, lumora::PixMapHandle source,
                                         lumora::ImageDescriptionHandle* description);
ComponentResult CompressSequenceFrame(ComponentInstance instance, lumora::PixMapHandle source,
                                      lumora::Handle* data, std::int32_t* size,
                                      std::int16_t* notSync);
ComponentResult EndCompressionSequence(ComponentInstance instance);

// The settings of a fresh instance: 'pref' 0x24, 'sptl' SVQ1 at depth 16
// and quality 0x200, 'tprl' quality 0x200 with key frame rate 100, 'drat'
// 92160 bytes per second. Stops at the first failing call.
ComponentResult ApplyCompressionDefaults(ComponentInstance instance);

// Makes storage->compressionState when it is null: the defaults (or the
// component's own choice for motion when they are refused) as a saved state.
ComponentResult MakeFirstSavedState(ObjectCompressorGlobals* storage);

// Opens an instance with OpenDefaultComponentOf; closed at the end of the
// scope. Empty when none can be opened.
class CompressionInstance {
 public:
  CompressionInstance();
  ~CompressionInstance();
  CompressionInstance(const CompressionInstance&) = delete;
  CompressionInstance& operator=(const CompressionInstance&) = delete;

  explicit operator bool() const { return instance_ != nullptr; }
  ComponentInstance get() const { return instance_; }

 private:
  ComponentInstance instance_;
};

}  // namespace vrx::objectcompressor
