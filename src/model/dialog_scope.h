// What a settings dialog holds while it runs: the component's own resource
// file, current for the scope, and the dialog built from its resources.
// Both give back what they took on every path.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

// Opens the component's resource file and makes it current; at the end of
// the scope closes it and makes the file current before current again.
// Throws the resource error when the file cannot be opened.
class OwnResourceFile {
 public:
  explicit OwnResourceFile(lumora::ComponentInstance self);
  ~OwnResourceFile();
  OwnResourceFile(const OwnResourceFile&) = delete;
  OwnResourceFile& operator=(const OwnResourceFile&) = delete;

 private:
  std::int16_t previous_;
  std::int16_t ref_;
};

// The dialog of 'DLOG' `id` in the current resource files, in front of all
// windows, disposed at the end of the scope. Throws -192 when it cannot be
// made (a missing or damaged resource).
class ResourceDialog {
 public:
  explicit ResourceDialog(std::int16_t id);
  ~ResourceDialog();
  ResourceDialog(const ResourceDialog&) = delete;
  ResourceDialog& operator=(const ResourceDialog&) = delete;

  lumora::DialogRef Get() const { return dialog_; }

 private:
  lumora::DialogRef dialog_;
};

}  // namespace vrx::model
