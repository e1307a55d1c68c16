// Helpers of the settings dialog tests: component instances driven through
// component calls, event scripts, and the dialog snapshots of the
// transcript read back as item states.
#pragma once

#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/types.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace dialog_test {

// A four-character code from a text of four characters.
lumora::OSType Code(const char* text);

// An open instance of a registered component ('spit', 'MooV', manufacturer).
class Instance {
 public:
  explicit Instance(const char* manufacturer);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params);
  // RunSettingsDialog; `cancelled` starts at 0x55 so that a flag left unset shows.
  lumora::ComponentResult RunDialog(lumora::Movie movie, lumora::Boolean* cancelled);
  // The GetSettings container's bytes.
  std::string SettingsBytes();
  lumora::ComponentResult SetSettings(lumora::AtomContainer settings);
  template <class Globals>
  Globals& Storage() {
    return *reinterpret_cast<Globals*>(StorageWord());
  }

  lumora::Component component = nullptr;
  lumora::ComponentInstance instance = nullptr;

 private:
  lumora::Word StorageWord();
};

inline constexpr const char* kFlattener = "vrwe";
inline constexpr const char* kSplitter = "vrsp";

// The state of one item as a snapshot shows it.
struct ItemState {
  std::string kind;
  bool disabled = false;
  bool inactive = false;
  int value = 0;
  std::string text;
};

// One "snapshot": the whole text and its items by number.
struct Snapshot {
  std::string text;
  std::map<int, ItemState> items;
};

// Sets the event script (the test fails when it does not parse) and clears
// the transcript.
void Script(const std::string& steps);
// The transcript split into its snapshots.
std::vector<Snapshot> Snapshots();
std::string Transcript();
Snapshot ParseSnapshot(const std::string& text);

// Removes the script, the transcript and the scripted compression answer
// after each test.
class DialogTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

struct TrackSpec {
  const char* type;
  std::int32_t samples;
};

// An in-memory movie whose tracks hold samples by reference; enough for
// the movie kind to be told.
class MovieFixture {
 public:
  explicit MovieFixture(const std::vector<TrackSpec>& tracks, const char* controller = nullptr);
  ~MovieFixture();
  MovieFixture(const MovieFixture&) = delete;
  MovieFixture& operator=(const MovieFixture&) = delete;

  lumora::Movie movie = nullptr;
};

// The own resources of a component, current for a test's scope.
class ComponentResources {
 public:
  explicit ComponentResources(const char* manufacturer);
  ~ComponentResources();
  ComponentResources(const ComponentResources&) = delete;
  ComponentResources& operator=(const ComponentResources&) = delete;

  std::int16_t ref = -1;

 private:
  std::int16_t previous_;
};

// The items of a 'DITL' from the current resource files.
struct DitlItem {
  int kind;  // without the disabled bit
  bool disabled;
  lumora::Rect rect;
  std::string text;  // texts of buttons, check boxes, radio buttons and text items
};
std::vector<DitlItem> ReadDitl(std::int16_t id);

// A settings container of the standard image compression component
// holding these spatial settings (the caller disposes it).
lumora::AtomContainer CompressionContainer(lumora::OSType codecType, std::uint32_t quality);

}  // namespace dialog_test
