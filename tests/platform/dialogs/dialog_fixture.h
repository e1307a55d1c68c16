// The plug-in's own resource fork opened as the current resource file, and
// the dialog event state reset around each test.
#pragma once

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <string>
#include <vector>

#include "core/ops.h"
#include "resources/fork_reader.h"
#include "resources/resource_files.h"

namespace dialog_test {

namespace ops = lumora::platform::ops;
namespace res = lumora::platform::resources;

inline constexpr std::int16_t kFlattenerDialog = -19550;
inline constexpr std::int16_t kSplitterDialog = -19560;
inline constexpr std::int16_t kObjectDialog = -19570;

// A test reaches its dialogs through Open and the small readers below; dialogs made any other way
// must be disposed by the test itself.
class PluginDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> fork;
    std::string why;
    ASSERT_EQ(res::ReadAppendedFork(VREXPORT_PLUGIN, &fork, &why), lumora::kNoErr) << why;
    ref_ = res::OpenResourceFork(std::move(fork));
    ASSERT_NE(ref_, res::kNoResourceFile);
    ops::SetDialogEventScript(nullptr);
    ops::ClearDialogTranscript();
  }
  // Dialogs go before the fork they were built from. The script is cleared again so that one
  // test's events cannot feed the next.
  void TearDown() override {
    for (lumora::DialogRef d : dialogs_) ops::DisposeDialogWindow(d);
    ops::SetDialogEventScript(nullptr);
    if (ref_ != res::kNoResourceFile) res::CloseResourceFork(ref_);
  }

  // A dialog of the plug-in's, disposed after the test.
  lumora::DialogRef Open(std::int16_t id) {
    lumora::DialogRef d = ops::NewDialogFromResource(id, nullptr, lumora::kInFrontOfAllWindows);
    // A null result is returned to the test but not kept, so TearDown sees real dialogs only.
    if (d) dialogs_.push_back(d);
    return d;
  }

  // For a control item the handle reported is the control itself, so a cast is enough. An item
  // number out of range gives null.
  lumora::ControlRef ControlOf(lumora::DialogRef d, std::int16_t item) {
    std::int16_t kind = 0;
    lumora::Handle h = nullptr;
    lumora::Rect r{};
    ops::GetDialogItemInfo(d, item, &kind, &h, &r);
    return reinterpret_cast<lumora::ControlRef>(h);
  }

  lumora::Handle HandleOf(lumora::DialogRef d, std::int16_t item) {
    std::int16_t kind = 0;
    lumora::Handle h = nullptr;
    lumora::Rect r{};
    ops::GetDialogItemInfo(d, item, &kind, &h, &r);
    return h;
  }

  // The buffer holds the count byte and at most 255 characters.
  std::string TextOf(lumora::DialogRef d, std::int16_t item) {
    std::uint8_t text[256];
    ops::GetDialogItemString(HandleOf(d, item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }

  std::string Render(lumora::DialogRef d) {
    // The first call, without a buffer, only measures. The second gets n + 1 bytes, leaving room
    // for a terminator, which the resize then drops.
    const lumora::BlockSize n = ops::RenderDialogText(d, nullptr, 0);
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    ops::RenderDialogText(d, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
  }

  // Returns the item hit, or 0 if the call leaves hit unwritten.
  std::int16_t Run(lumora::ModalFilterProc filter = nullptr) {
    std::int16_t hit = 0;
    ops::RunModalDialog(reinterpret_cast<lumora::ProcAddress>(filter), &hit);
    return hit;
  }

  std::int16_t ref_ = res::kNoResourceFile;
  std::vector<lumora::DialogRef> dialogs_;
};

}  // namespace dialog_test
