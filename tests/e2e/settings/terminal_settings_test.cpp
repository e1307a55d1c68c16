// vrexport settings flatten in a real terminal: tmux runs it, send-keys
// types, capture-pane reads the screen. Tab moves the focus to "Blur",
// Space flips it, Return confirms and the saved settings have blur off;
// Escape, Ctrl-C and Alt+. cancel, write nothing and leave the terminal as
// the shell had it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings_file.h"
#include "support/run.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::Run;
using testing_support::TempDir;

// Waiting for the screen is bounded so that a broken dialog fails the test
// instead of hanging it; it measures nothing.
constexpr auto kPatience = std::chrono::seconds(60);

bool HaveTmux() {
  return Run({"tmux", "-V"}).status == 0;
}

// A tmux server of its own (its own socket), 100 x 30 cells, ended with
// the object.
class Tmux {
 public:
  Tmux() {
    static std::atomic<int> count{0};
    socket_ = "vrexport-settings-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  }
  ~Tmux() { Run({"tmux", "-L", socket_, "kill-server"}); }

  // The server tmux leaves running keeps every descriptor it was given, so
  // it is started with nothing but /dev/null (Run's pipes would never close).
  bool Start(const std::string& command) {
    const std::vector<std::string> argv{"tmux",        "-L", socket_, "-f",   "/dev/null",
                                        "new-session", "-d", "-s",    "t",    "-x",
                                        "100",         "-y", "30",    command};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "tmux", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"tmux", "-L", socket_, "send-keys", "-t", "t"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Run(argv);
  }
  std::string Screen() { return Run({"tmux", "-L", socket_, "capture-pane", "-p", "-t", "t"}).out; }
  // The line below the dialog that names the focused item.
  std::string FocusLine() {
    const std::string screen = Screen();
    const auto at = screen.find("focus: ");
    if (at == std::string::npos) return "";
    return screen.substr(at, screen.find('\n', at) - at);
  }
  template <typename Done>
  bool WaitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool WaitForScreen(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
  }

 private:
  std::string socket_;
};

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// Runs `vrexport settings flatten --save FILE` in the pane, then records
// its exit status and the terminal's modes afterwards.
std::string SettingsCommand(const TempDir& dir, const std::string& saved) {
  return Quoted(VREXPORT_BIN) + " settings flatten --save " + Quoted(saved) + "; echo $? > " +
         Quoted(dir / "status.part") + "; stty -a > " + Quoted(dir / "stty") + "; mv " +
         Quoted(dir / "status.part") + " " + Quoted(dir / "status");
}

// The same for the Object Compressor on `movie`.
std::string CompressSettingsCommand(const TempDir& dir, const std::string& movie,
                                    const std::string& saved) {
  return Quoted(VREXPORT_BIN) + " settings compress --movie " + Quoted(movie) + " --save " +
         Quoted(saved) + "; echo $? > " + Quoted(dir / "status.part") + "; mv " +
         Quoted(dir / "status.part") + " " + Quoted(dir / "status");
}

std::string WaitForStatus(Tmux& tmux, const TempDir& dir) {
  const bool ended = tmux.WaitUntil([&] { return fs::exists(dir / "status"); });
  return ended ? settings_test::ReadFile(dir / "status") : "(did not end)";
}

// Tabs until the focus line names "Blur", each Tab waited for on the
// screen.
bool FocusOnBlur(Tmux& tmux) {
  for (int tabs = 0; tabs < 12; ++tabs) {
    const std::string before = tmux.FocusLine();
    if (before.find("Blur") != std::string::npos) return true;
    tmux.Keys({"Tab"});
    if (!tmux.WaitUntil([&] { return tmux.FocusLine() != before; })) return false;
  }
  return false;
}

TEST(SettingsOnATerminal, TabToBlurSpaceAndReturnSaveBlurOff) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string saved = dir / "flat.settings";
  Tmux tmux;
  ASSERT_TRUE(tmux.Start(SettingsCommand(dir, saved)));
  ASSERT_TRUE(tmux.WaitForScreen("Flatten Settings")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForScreen("focus: ")) << tmux.Screen();

  ASSERT_TRUE(FocusOnBlur(tmux)) << tmux.Screen();
  EXPECT_NE(tmux.FocusLine().find("[x] Blur"), std::string::npos) << tmux.Screen();
  tmux.Keys({"Space"});
  ASSERT_TRUE(tmux.WaitForScreen("[ ] Blur")) << tmux.Screen();
  tmux.Keys({"Enter"});
  EXPECT_EQ(WaitForStatus(tmux, dir), "0\n");
  EXPECT_EQ(settings_test::FlattenerFlag(saved, "Blur"), 0);
  EXPECT_EQ(settings_test::FlattenerFlag(saved, "Prev"), 1);
  EXPECT_EQ(settings_test::FlattenerFlag(saved, "IPre"), 0);
}

TEST(SettingsOnATerminal, EscapeCtrlCAndAltPeriodCancelAndWriteNothing) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  } cases[] = {
      {"Escape", {"Escape"}},
      {"Ctrl-C", {"C-c"}},
      {"Alt+.", {"M-."}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string saved = dir / "flat.settings";
    Tmux tmux;
    ASSERT_TRUE(tmux.Start(SettingsCommand(dir, saved))) << c.name;
    ASSERT_TRUE(tmux.WaitForScreen("focus: ")) << c.name << "\n" << tmux.Screen();
    // A change made before cancelling is not kept.
    ASSERT_TRUE(FocusOnBlur(tmux)) << c.name << "\n" << tmux.Screen();
    tmux.Keys({"Space"});
    ASSERT_TRUE(tmux.WaitForScreen("[ ] Blur")) << c.name << "\n" << tmux.Screen();
    tmux.Keys(c.keys);
    EXPECT_EQ(WaitForStatus(tmux, dir), "3\n") << c.name;
    EXPECT_FALSE(fs::exists(saved)) << c.name;
    // The terminal is the shell's again: line editing and echo are back.
    const std::string modes = settings_test::ReadFile(dir / "stty");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << c.name << "\n" << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << c.name << "\n" << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << c.name;
  }
}

TEST(SettingsOnATerminal, APopUpMenuChosenWithSpaceDownAndReturn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string movie = dir / "object.mov", saved = dir / "object.settings";
  ASSERT_EQ(
      testing_support::RunVrexport({"make", "object", movie, "--columns", "12", "--rows", "1"})
          .status,
      0);
  Tmux tmux;
  ASSERT_TRUE(tmux.Start(CompressSettingsCommand(dir, movie, saved)));
  // The focus starts in the target size field; Shift-Tab goes back to the
  // block size pop-up.
  ASSERT_TRUE(tmux.WaitForScreen("focus: [")) << tmux.Screen();
  tmux.Keys({"BTab"});
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.FocusLine().find("5 X 5") != std::string::npos; }))
      << tmux.Screen();
  tmux.Keys({"Space"});
  ASSERT_TRUE(tmux.WaitForScreen("choose:  5 X 5")) << tmux.Screen();
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitForScreen("choose:  7 X 7")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.FocusLine().find("7 X 7") != std::string::npos; }))
      << tmux.Screen();
  tmux.Keys({"Enter"});
  EXPECT_EQ(WaitForStatus(tmux, dir), "0\n");
  const auto block =
      settings_test::AtomData(settings_test::ReadFile(saved), {settings_test::Code("bsiz")});
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, std::string("\0\0\0\4", 4));  // 7 x 7
}

}  // namespace
