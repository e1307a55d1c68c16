// GetSettings and SetSettings: the five Splitter settings as one-byte
// children of a 'VRSp' atom. Beside them, a 'Flat' child carries the bytes
// of the Flattener settings container handed to every node, so that those
// settings can be saved and given to an instance without its dialog.
#include <lumora/result_codes.h>

#include "host/host_ops.h"
#include "splitter/splitter_requests.h"

namespace vrx::splitter {
namespace {

using lumora::FourCharCode;

constexpr lumora::OSType kSettingsAtom = FourCharCode("VRSp");
constexpr lumora::AtomId kSettingsId = 1;

constexpr lumora::OSType kFlattenerSettingsAtom = FourCharCode("Flat");

struct SettingField {
  lumora::OSType type;
  lumora::Boolean SplitterGlobals::*field;
};

// In the order they are written.
constexpr SettingField kFields[] = {
    {FourCharCode("Ghtm"), &SplitterGlobals::generateHtml},
    {FourCharCode("Owfi"), &SplitterGlobals::overwriteFiles},
    {FourCharCode("Usef"), &SplitterGlobals::useFlattener},
    {FourCharCode("Shco"), &SplitterGlobals::showController},
    {FourCharCode("Tgtm"), &SplitterGlobals::targetMyself},
};

}  // namespace

ComponentResult GetSettings(SplitterGlobals* storage, lumora::AtomContainer* settings) {
  if (!storage || !settings) return lumora::kParamErr;
  lumora::AtomContainer container = nullptr;
  if (lumora::OSErr err = host::NewAtomContainer(&container)) return err;
  lumora::OSErr err = host::InsertChildAtom(container, lumora::kParentIsContainer, kSettingsAtom,
                                            kSettingsId, 0, 0, nullptr, nullptr);
  for (const SettingField& f : kFields) {
    if (err) break;
    // Found again for each child: an insertion may move the container's bytes.
    const lumora::AtomRef parent =
        host::FindChildAtomById(container, lumora::kParentIsContainer, kSettingsAtom, kSettingsId);
    const lumora::Boolean value = storage->*f.field;
    err = parent
              ? host::InsertChildAtom(container, parent, f.type, kSettingsId, 0, 1, &value, nullptr)
              : lumora::kAtomNotFoundErr;
  }
  if (!err && storage->flattenerSettings) {
    const lumora::AtomRef parent =
        host::FindChildAtomById(container, lumora::kParentIsContainer, kSettingsAtom, kSettingsId);
    const lumora::Handle bytes = storage->flattenerSettings;
    err = parent ? host::InsertChildAtom(container, parent, kFlattenerSettingsAtom, kSettingsId, 0,
                                         std::int32_t(host::GetHandleBlockSize(bytes)), *bytes,
                                         nullptr)
                 : lumora::kAtomNotFoundErr;
  }
  if (err) {
    host::DisposeAtomContainer(container);
    return err;
  }
  *settings = container;
  return lumora::kNoErr;
}

ComponentResult SetSettings(SplitterGlobals* storage, lumora::AtomContainer settings) {
  if (!storage) return lumora::kParamErr;
  for (const SettingField& f : kFields) storage->*f.field = 1;
  if (!settings) return lumora::kNoErr;
  const lumora::AtomRef parent =
      host::FindChildAtomById(settings, lumora::kParentIsContainer, kSettingsAtom, kSettingsId);
  if (!parent) return lumora::kNoErr;
  for (const SettingField& f : kFields) {
    const lumora::AtomRef child = host::FindChildAtomById(settings, parent, f.type, kSettingsId);
    if (!child) continue;
    std::int32_t size = 0;
    lumora::Ptr data = nullptr;
    if (host::GetAtomDataPointer(settings, child, &size, &data) == 0 && data && size == 1)
      storage->*f.field = static_cast<lumora::Boolean>(*data);
  }
  // Flattener settings replace the ones held only when they form a valid
  // container; without the child the held ones stay.
  const lumora::AtomRef flattener =
      host::FindChildAtomById(settings, parent, kFlattenerSettingsAtom, kSettingsId);
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  if (flattener && host::GetAtomDataPointer(settings, flattener, &size, &data) == 0 && data) {
    lumora::AtomContainer copy = nullptr;
    if (host::NewAtomContainerFromBytes(data, size, &copy) == 0 && copy) {
      if (storage->flattenerSettings) host::DisposeAtomContainer(storage->flattenerSettings);
      storage->flattenerSettings = copy;
    }
  }
  return lumora::kNoErr;
}

}  // namespace vrx::splitter
