// GetSettings and SetSettings: the Flattener's settings as an atom
// container, the preview compression kept by the standard image compression
// component in its own atoms beside the 'VRWe' atom.
#include "flattener/flattener_settings.h"

#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cstring>
#include <initializer_list>

#include "flattener/flattener_requests.h"
#include "flattener/standard_compression_instance.h"
#include "host/binding.h"
#include "host/host_ops.h"

namespace vrx::flattener {
namespace {

using lumora::AtomContainer;
using lumora::OSErr;

// Shared by the root atom and its children, so a child is told apart by its type alone.
constexpr lumora::AtomId kSettingsId = 1;

// 0x1234 becomes 0x3412: the shifts are done in int, and the cast drops the bits above 16.
std::uint16_t Swap16(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
// 0x11223344 becomes 0x44332211: the outer bytes trade places by 24 bits, the inner ones by 8,
// with masks removing their neighbours.
std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The host is little-endian; the atoms are big-endian. Swapping is its own
// inverse, so one function converts both ways.
std::int16_t SwapI16(std::int16_t v) {
  return static_cast<std::int16_t>(Swap16(static_cast<std::uint16_t>(v)));
}
// Only the two numeric fields are swapped; the name is bytes and has no byte order. The spec is
// taken by value, so the caller's copy keeps host order.
lumora::FileSpec SwapFileSpec(lumora::FileSpec spec) {
  spec.vRefNum = SwapI16(spec.vRefNum);
  spec.parID = static_cast<std::int32_t>(Swap32(static_cast<std::uint32_t>(spec.parID)));
  return spec;
}

// Borrows its data: whatever it points at must stay alive until the atom has been inserted.
struct SettingsChild {
  lumora::OSType type;
  std::int32_t size;
  const void* data;
};

// The children of 'VRWe' in the order they are written, pointing at the
// big-endian values.
OSErr InsertFlattenerAtoms(AtomContainer container, const FlattenerGlobals& storage) {
  // Swapped copies are kept in locals because the table below points at them, and the live storage
  // must stay in host order. The one-byte flags need no swap, so the table points straight into
  // the storage.
  const std::int16_t divisor = SwapI16(storage.previewDivisor);
  const lumora::FileSpec imageFile = SwapFileSpec(storage.previewImageFile);
  const SettingsChild children[] = {
      {kPreviewDivisorAtom, sizeof divisor, &divisor},
      {kPreviewImageFileAtom, sizeof imageFile, &imageFile},
      {kCreatePreviewAtom, 1, &storage.createPreview},
      {kImportPreviewImageAtom, 1, &storage.importPreviewImage},
      {kBlurPreviewAtom, 1, &storage.blurPreview},
  };
  // The root goes in first and without data, since each child needs it as its parent. An error
  // here or in the loop leaves a partly filled container, which GetSettings disposes of.
  if (OSErr err =
          host::InsertChildAtom(container, lumora::kParentIsContainer, kFlattenerSettingsAtom,
                                kSettingsId, 0, 0, nullptr, nullptr))
    return err;
  for (const SettingsChild& child : children) {
    // Found again for each child: an insertion may move the container's bytes.
    const lumora::AtomRef parent = host::FindChildAtomById(container, lumora::kParentIsContainer,
                                                           kFlattenerSettingsAtom, kSettingsId);
    if (!parent) return lumora::kAtomNotFoundErr;
    if (OSErr err = host::InsertChildAtom(container, parent, child.type, kSettingsId, 0, child.size,
                                          child.data, nullptr))
      return err;
  }
  return lumora::kNoErr;
}

// The data of a child of exactly `size` bytes, or null.
const char* ChildData(AtomContainer container, lumora::AtomRef parent, lumora::OSType type,
                      std::int32_t size) {
  // A missing atom, a failed lookup and a wrong size all give null, so callers can copy the full
  // size without checking it again, and a malformed child counts as absent.
  const lumora::AtomRef atom = host::FindChildAtomById(container, parent, type, kSettingsId);
  if (!atom) return nullptr;
  std::int32_t dataSize = 0;
  lumora::Ptr data = nullptr;
  if (host::GetAtomDataPointer(container, atom, &dataSize, &data) != 0 || !data) return nullptr;
  return dataSize == size ? data : nullptr;
}

// A field whose child is absent keeps its present value. SetSettings resets the options before
// calling this, so absent then means default.
void ReadFlattenerAtoms(AtomContainer container, FlattenerGlobals& storage) {
  const lumora::AtomRef parent = host::FindChildAtomById(container, lumora::kParentIsContainer,
                                                         kFlattenerSettingsAtom, kSettingsId);
  if (!parent) return;
  if (const char* data = ChildData(container, parent, kPreviewDivisorAtom, 2)) {
    std::int16_t divisor = 0;
    // Copied bytewise, as the atom's data need not be aligned. A divisor of 4 is stored as the
    // bytes 00 04, loads on the little-endian host as 0x0400 (1024), and is swapped back to 4.
    std::memcpy(&divisor, data, sizeof divisor);
    storage.previewDivisor = SwapI16(divisor);
  }
  if (const char* data =
          ChildData(container, parent, kPreviewImageFileAtom, sizeof(lumora::FileSpec))) {
    lumora::FileSpec spec;
    std::memcpy(&spec, data, sizeof spec);
    storage.previewImageFile = SwapFileSpec(spec);
  }
  // The flags differ only in type and target, so one loop reads them; the byte is stored as found,
  // not reduced to 0 or 1.
  const struct {
    lumora::OSType type;
    lumora::Boolean* field;
  } flags[] = {{kCreatePreviewAtom, &storage.createPreview},
               {kImportPreviewImageAtom, &storage.importPreviewImage},
               {kBlurPreviewAtom, &storage.blurPreview}};
  for (const auto& flag : flags)
    if (const char* data = ChildData(container, parent, flag.type, 1))
      *flag.field = static_cast<lumora::Boolean>(*data);
}

}  // namespace

SpatialCompressionSettings DefaultPreviewCompression() {
  return SpatialCompressionSettings{lumora::FourCharCode("jpeg"), 0, 0, 0x100};
}

void ResetPreviewOptions(FlattenerGlobals& storage) {
  storage.previewDivisor = kQuarterSizeDivisor;
  storage.createPreview = 1;
  storage.importPreviewImage = 0;
  storage.blurPreview = 1;
  // Clearing the first byte of the name is what marks the file as unset; the spec's other fields
  // are not touched.
  storage.previewImageFile.name[0] = 0;
}

// The compression component creates the container with its own atoms, and the Flattener's atoms
// are then added to it. Each step runs only if the result is still 0, so the first error is the
// one returned. On success the caller receives the container; on failure *settings is not written.
ComponentResult GetSettings(FlattenerGlobals* storage, AtomContainer* settings) {
  if (!storage || !settings) return lumora::kParamErr;
  StandardCompressionInstance compression;
  if (!compression) return lumora::kNoCodecErr;
  AtomContainer container = nullptr;
  ComponentResult result = compression.SetSpatial(storage->previewCompression);
  if (result == 0) result = compression.GetSettingsContainer(&container);
  // A success that yields no container is turned into an error here, before anything is inserted
  // into it.
  if (result == 0 && !container) result = lumora::kParamErr;
  if (result == 0) result = InsertFlattenerAtoms(container, *storage);
  if (result != 0) {
    host::DisposeAtomContainer(container);
    return result;
  }
  *settings = container;
  return lumora::kNoErr;
}

// Nothing in the storage changes if the compression component cannot be opened. After that, the
// old settings are replaced as a whole rather than merged with the new ones.
ComponentResult SetSettings(FlattenerGlobals* storage, AtomContainer settings) {
  if (!storage) return lumora::kParamErr;
  StandardCompressionInstance compression;
  if (!compression) return lumora::kNoCodecErr;
  ComponentResult result = lumora::kNoErr;
  storage->previewCompression = DefaultPreviewCompression();
  // A container the component does not accept is not reported: the default compression set above
  // stays and the result remains 0. Only a failing GetSpatial is returned, and the preview options
  // below are still applied in that case.
  if (compression.SetSettingsFromContainer(settings) == 0) {
    SpatialCompressionSettings spatial{};
    result = compression.GetSpatial(&spatial);
    if (result == 0) storage->previewCompression = spatial;
  }
  // Must come before the atoms are read, or it would overwrite them. With null settings the reset
  // stands alone, leaving every option at its default.
  ResetPreviewOptions(*storage);
  if (settings) ReadFlattenerAtoms(settings, *storage);
  return result;
}

}  // namespace vrx::flattener
