/*
 * Ties a component's resource file and a dialog to two scopes, where the file's object has to be
 * made first and destroyed last if the dialog's resources come from that file.
 */
#include "model/dialog_scope.h"

#include <lumora/dialogs.h>
#include <lumora/result_codes.h>

#include "host/host_ops.h"
#include "host/result_code.h"

namespace vrx::model {
namespace {

constexpr std::int16_t kNoResourceFile = -1;

}  // namespace

OwnResourceFile::OwnResourceFile(lumora::ComponentInstance self)
    : previous_(host::GetCurrentResourceFile()),
      ref_(host::OpenComponentResources(reinterpret_cast<lumora::Component>(self))) {
  if (ref_ != kNoResourceFile) return;
  // Read before UseResourceFile, which may set a resource error of its own.
  const lumora::OSErr error = host::LastResourceError();
  // A constructor that throws gets no destructor call, so the earlier file is made current again
  // here.
  host::UseResourceFile(previous_);
  // A failed open is never reported as success, whatever the last error says.
  throw ResultCode{error != 0 ? error : lumora::kResFileNotFoundErr};
}

OwnResourceFile::~OwnResourceFile() {
  host::CloseComponentResources(ref_);
  host::UseResourceFile(previous_);
}

ResourceDialog::ResourceDialog(std::int16_t id)
    : dialog_(host::NewDialogFromResource(id, nullptr, lumora::kInFrontOfAllWindows)) {
  if (!dialog_) throw ResultCode{lumora::kResNotFoundErr};
}

ResourceDialog::~ResourceDialog() {
  host::DisposeDialogWindow(dialog_);
}

}  // namespace vrx::model
