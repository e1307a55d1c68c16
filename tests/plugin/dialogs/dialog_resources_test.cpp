// The dialogs' resources: without the 'DLOG' in the current resource files
// the dialogs are not built (-192); a component without a resource file
// gets the resource error and no dialog.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include "dialog_fixtures.h"
#include "flattener/flattener_requests.h"
#include "flattener/settings_dialog.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "splitter/settings_dialog.h"
#include "splitter/splitter_requests.h"

namespace dialog_test {
namespace {

namespace host = vrx::host;
using vrx::flattener::FlattenerGlobals;
using vrx::splitter::SplitterGlobals;

constexpr std::int16_t kPlatformResourceFile = 0;  // holds no resources

// The code of what building the dialog throws, 0 when it builds.
template <class Build>
std::int32_t BuildResult(Build build) {
  try {
    build();
    return 0;
  } catch (const vrx::ResultCode& failure) {
    return failure.code;
  }
}

class DialogResources : public DialogTest {};

TEST_F(DialogResources, TheDialogsAreBuiltFromTheOwnResourceFile) {
  ComponentResources own(kFlattener);
  FlattenerGlobals flattener{};
  SplitterGlobals splitter{};
  EXPECT_EQ(BuildResult([&] { vrx::flattener::FlattenerSettingsDialog d(flattener, true); }), 0);
  EXPECT_EQ(BuildResult([&] { vrx::splitter::SplitterSettingsDialog d(splitter); }), 0);
}

TEST_F(DialogResources, WithoutTheirDialogResourcesTheDialogsGiveMinus192) {
  const std::int16_t before = host::GetCurrentResourceFile();
  host::UseResourceFile(kPlatformResourceFile);
  FlattenerGlobals flattener{};
  flattener.blurPreview = 1;
  SplitterGlobals splitter{};
  splitter.generateHtml = 1;
  EXPECT_EQ(BuildResult([&] { vrx::flattener::FlattenerSettingsDialog d(flattener, true); }),
            lumora::kResNotFoundErr);
  EXPECT_EQ(BuildResult([&] { vrx::splitter::SplitterSettingsDialog d(splitter); }),
            lumora::kResNotFoundErr);
  EXPECT_EQ(flattener.blurPreview, 1);
  EXPECT_EQ(splitter.generateHtml, 1);
  host::UseResourceFile(before);
}

// The standard image compression component is the platform's own and has
// no resource file; storage that names it as its own instance meets a
// component whose resources cannot be opened.
class WithoutResourceFile : public DialogTest {
 protected:
  void SetUp() override {
    other_ = host::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                          lumora::kStandardCompressionSubType);
    ASSERT_NE(other_, nullptr);
    Script("click 1");
  }
  void TearDown() override {
    host::CloseComponentInstance(other_);
    DialogTest::TearDown();
  }
  lumora::ComponentInstance other_ = nullptr;
};

TEST_F(WithoutResourceFile, TheFlattenerGivesTheResourceError) {
  FlattenerGlobals storage{};
  storage.common.self = other_;
  storage.blurPreview = 1;
  const std::int16_t before = host::GetCurrentResourceFile();
  lumora::Boolean cancelled = 0x55;
  EXPECT_EQ(vrx::flattener::RunSettingsDialog(&storage, nullptr, nullptr, 0, 0, &cancelled),
            lumora::kResFileNotFoundErr);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(host::CountScriptedEventsLeft(), 1) << "no dialog ran";
  EXPECT_EQ(host::GetCurrentResourceFile(), before);
  EXPECT_EQ(storage.blurPreview, 1);
}

TEST_F(WithoutResourceFile, TheSplitterGivesTheResourceError) {
  SplitterGlobals storage{};
  storage.common.self = other_;
  const std::int16_t before = host::GetCurrentResourceFile();
  lumora::Boolean cancelled = 0x55;
  EXPECT_EQ(vrx::splitter::RunSettingsDialog(&storage, nullptr, nullptr, 0, 0, &cancelled),
            lumora::kResFileNotFoundErr);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(host::CountScriptedEventsLeft(), 1) << "no dialog ran";
  EXPECT_EQ(host::GetCurrentResourceFile(), before);
}

TEST_F(WithoutResourceFile, ANullStorageIsRefused) {
  lumora::Boolean cancelled = 0x55;
  EXPECT_EQ(vrx::flattener::RunSettingsDialog(nullptr, nullptr, nullptr, 0, 0, &cancelled),
            lumora::kParamErr);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(vrx::splitter::RunSettingsDialog(nullptr, nullptr, nullptr, 0, 0, &cancelled),
            lumora::kParamErr);
}

}  // namespace
}  // namespace dialog_test
