// Placeholders that keep the tree linking until the dialog manager lands.
// Every one fails plainly; none pretends to work.
#include <lumora/result_codes.h>

#include "core/ops.h"

namespace lumora::platform::ops {

void SetControlHighlight(ControlRef, std::int16_t) {}
std::int16_t GetControlHighlight(ControlRef) {
  return 0;
}
std::int16_t GetControlValueOf(ControlRef) {
  return 0;
}
void SetControlValueOf(ControlRef, std::int16_t) {}
std::int16_t GetControlMaximumOf(ControlRef) {
  return 0;
}

DialogRef NewDialogFromResource(std::int16_t, Ptr, WindowRef) {
  return nullptr;
}
DialogRef CreateDialogFromResource(std::int16_t, Ptr, WindowRef, std::int32_t) {
  return nullptr;
}
void DisposeDialogWindow(DialogRef) {}
OSErr SetDialogDefaultButton(DialogRef, std::int16_t) {
  return kNoDialogErr;
}
OSErr SetDialogCancelButton(DialogRef, std::int16_t) {
  return kNoDialogErr;
}
// Returns at once with item 2 instead of waiting for an event, so a caller that loops until it
// gets an item does not hang.
void RunModalDialog(ProcAddress, std::int16_t* itemHit) {
  if (itemHit) *itemHit = 2;
}
Boolean StandardDialogFilter(DialogRef, EventRecord*, std::int16_t*, std::int32_t) {
  return 0;
}
// Each output pointer may be null; those given are filled, so the caller does not read
// uninitialised values.
void GetDialogItemInfo(DialogRef, std::int16_t, std::int16_t* kind, Handle* handle, Rect* rect) {
  if (kind) *kind = -1;
  if (handle) *handle = nullptr;
  if (rect) *rect = Rect{0, 0, 0, 0};
}
void SetDialogItemInfo(DialogRef, std::int16_t, std::int16_t, Handle, const Rect*) {}
// A zero first byte is the length of an empty Pascal string.
void GetDialogItemString(Handle, std::uint8_t* text) {
  if (text) text[0] = 0;
}
void SetDialogItemString(Handle, const std::uint8_t*) {}
std::int16_t CountDialogItems(DialogRef) {
  return 0;
}
OSErr LastDialogError() {
  return kNoDialogErr;
}

void SetWindowReference(DialogRef, Word) {}
Word GetWindowReference(DialogRef) {
  return 0;
}
void ShowWindowNow(DialogRef) {}
void HideWindowNow(DialogRef) {}
Boolean IsWindowShown(DialogRef) {
  return 0;
}

void Beep(std::int16_t) {}
std::uint32_t TickCount() {
  return 0;
}
// Does not wait, and reports the same 0 as TickCount.
void WaitTicks(std::uint32_t, std::uint32_t* final) {
  if (final) *final = 0;
}

OSErr SetDialogEventScript(const char*) {
  return kScriptErr;
}
std::int32_t CountScriptedEventsLeft() {
  return 0;
}
OSErr UseTerminalEvents(Boolean) {
  return kNoTerminalErr;
}
// A buffer with room gets an empty, terminated string, matching the length 0 returned.
BlockSize RenderDialogText(DialogRef, char* buffer, BlockSize size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
BlockSize GetDialogTranscript(char* buffer, BlockSize size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
void ClearDialogTranscript() {}
std::int32_t CountBeeps() {
  return 0;
}

}  // namespace lumora::platform::ops
