// GetSettings and SetSettings of the Object Compressor.
#include "objectcompressor/object_compressor_settings.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "host/host_ops.h"
#include "objectcompressor/object_compressor_requests.h"
#include "objectcompressor/standard_compression.h"

namespace vrx::objectcompressor {
namespace {

constexpr lumora::AtomId kSettingsId = 1;

// The swap is unconditional, so on a little-endian host it turns a native number into big-endian
// bytes and back again.
std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Copies up to 4 bytes of the root atom `type` (index 1); false when there
// is none. `result` takes the copy's error.
bool CopyRootAtom(lumora::AtomContainer container, lumora::OSType type, std::uint8_t bytes[4],
                  ComponentResult* result) {
  const lumora::AtomRef atom =
      host::FindChildAtom(container, lumora::kParentIsContainer, type, 1, 0);
  if (!atom) return false;
  // An atom shorter than 4 bytes leaves the rest of the buffer as zeros instead of stale stack
  // bytes.
  std::memset(bytes, 0, 4);
  std::int32_t copied = 0;
  *result = host::CopyAtomDataOut(container, atom, 1, 4, bytes, &copied);
  return true;
}

}  // namespace

// Fractions are dropped and sizes below 1, like NaN, become 0. For example 500.7 gives 500 =
// 0x000001F4, reversed 0xF4010000, which as a signed integer is -201261056 and is stored as that
// float.
void EncodeTargetSize(float targetSize, std::uint8_t bytes[4]) {
  std::uint32_t whole = 0;
  if (targetSize >= 1.0f)
    whole = targetSize >= 4294967040.0f ? 0xFFFFFF00u : std::uint32_t(targetSize);
  // The reader truncates a float to an integer and reverses its bytes: store
  // the reversed whole number as that float. Reversed values of whole numbers
  // below 2^24 have at most 24 significant bits, so the float holds them
  // exactly.
  const float stored = float(std::int32_t(Swap32(whole)));
  std::memcpy(bytes, &stored, 4);
}

// Undoes the encoder: the float -201261056 becomes the integer 0xF4010000, whose reversed bytes
// are 0x000001F4 = 500.
float DecodeTargetSize(const std::uint8_t bytes[4]) {
  float stored = 0;
  std::memcpy(&stored, bytes, 4);
  // Converting a float outside the 32-bit range to an integer is undefined in C++, so the test
  // comes first. The upper bound is 2^31 itself because a float cannot hold 2^31 - 1.
  if (!std::isfinite(stored) || stored >= 2147483648.0f || stored < -2147483648.0f) return 0;
  const std::int32_t truncated = std::int32_t(stored);
  return float(Swap32(std::uint32_t(truncated)));
}

// Builds the container in steps that each run only while result is 0, and hands it out only when
// complete. The compression settings come from a temporary component instance loaded with the
// saved state.
ComponentResult GetSettings(ObjectCompressorGlobals* storage, lumora::AtomContainer* settings) {
  if (!settings) return lumora::kParamErr;
  *settings = nullptr;
  if (!storage) return lumora::kParamErr;
  lumora::AtomContainer container = nullptr;
  ComponentResult result = host::NewAtomContainer(&container);
  if (result != 0 || !container) return result ? result : lumora::kMemFullErr;

  lumora::AtomContainer compression = nullptr;
  {
    // The braces end the instance's life as soon as its settings container is taken. If no
    // instance opens, result stays 0 and the container carries only the two atoms of this
    // component.
    CompressionInstance instance;
    if (instance) {
      result = SetPreferences(instance.get(), kSettingsContainerPreferences);
      if (result == 0) {
        // Before any state was saved the component's defaults are exported instead, so the
        // container is usable on a fresh instance.
        if (storage->compressionState)
          result = SetSavedState(instance.get(), storage->compressionState);
        else
          ApplyCompressionDefaults(instance.get());
      }
      if (result == 0) result = GetCompressionSettingsContainer(instance.get(), &compression);
    }
  }
  if (result == 0 && compression)
    result = host::InsertAtomChildren(container, lumora::kParentIsContainer, compression);
  if (result == 0) {
    // The index is derived from blockEdge, not read from blockIndex: an edge of 5 gives 3, stored
    // as the bytes 00 00 00 03 on a little-endian host.
    const std::uint32_t blockIndex = Swap32(std::uint32_t((storage->blockEdge + 1) / 2));
    result = host::InsertChildAtom(container, lumora::kParentIsContainer, kBlockSizeAtom,
                                   kSettingsId, 0, 4, &blockIndex, nullptr);
  }
  if (result == 0) {
    std::uint8_t target[4];
    EncodeTargetSize(storage->targetSize, target);
    result = host::InsertChildAtom(container, lumora::kParentIsContainer, kTargetSizeAtom,
                                   kSettingsId, 0, 4, target, nullptr);
  }
  // This container was only the source of the merge, so it is released on success and failure
  // alike.
  host::DisposeAtomContainer(compression);
  if (result != 0) {
    host::DisposeAtomContainer(container);
    return result;
  }
  *settings = container;
  return lumora::kNoErr;
}

// Takes over each setting separately: the compression state if its atom is present, then the block
// size, then the target size.
ComponentResult SetSettings(ObjectCompressorGlobals* storage, lumora::AtomContainer settings) {
  if (!storage || !settings) return lumora::kParamErr;
  if (host::FindChildAtom(settings, lumora::kParentIsContainer, lumora::kCompressionSettingsAtom, 1,
                          0)) {
    CompressionInstance instance;
    // Without an instance the compression settings are skipped, and the two atoms below are still
    // read.
    if (instance) {
      lumora::Handle state = nullptr;
      ComponentResult r = SetPreferences(instance.get(), kCompressionPreferences);
      if (r == 0) r = SetCompressionSettingsFromContainer(instance.get(), settings);
      if (r == 0) r = GetCompressionInfo(instance.get(), lumora::kSettingsStateInfo, &state);
      // Returning here leaves the stored compression state and the block and target sizes as they
      // were.
      if (r != 0) return r;
      if (state) {
        // The old state is released only once the new one is in hand, so the instance is not left
        // without a state.
        if (storage->compressionState) host::DisposeHandleBlock(storage->compressionState);
        storage->compressionState = state;
      }
    }
  }
  ComponentResult result = lumora::kNoErr;
  std::uint8_t bytes[4];
  if (CopyRootAtom(settings, kBlockSizeAtom, bytes, &result) && result == 0) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    // The bytes 00 00 00 04 read as index 4, which makes the edge 4 * 2 - 1 = 7.
    storage->blockIndex = std::int32_t(Swap32(value));
    // Unchecked here (the export refuses a bad edge); computed without
    // overflow for any value.
    storage->blockEdge = std::int32_t(std::uint32_t(storage->blockIndex) * 2u - 1u);
  }
  if (CopyRootAtom(settings, kTargetSizeAtom, bytes, &result) && result == 0)
    storage->targetSize = DecodeTargetSize(bytes);
  return result;
}

}  // namespace vrx::objectcompressor
