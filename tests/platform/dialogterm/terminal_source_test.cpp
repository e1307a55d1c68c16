// The terminal event source on a pseudo-terminal: keys typed on it become
// the modal loop's events, pop-up menus answer, and a terminal that goes
// away ends the wait instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lumora/dialogs.h>
#include <lumora/result_codes.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "core/ops.h"
#include "dialog_fixture.h"
#include "dialogs/terminal/terminal_event_source.h"

namespace {

using namespace lumora;
using lumora::platform::dialogs::EventSource;
using lumora::platform::dialogs::TerminalEventSource;
using lumora::platform::dialogs::terminal::MakeTerminalEventSourceOn;

// A pseudo-terminal of 100 x 30 cells. What the program draws is collected
// by a thread, so that drawing never blocks on a full terminal.
class Pty {
 public:
  // The reader thread starts in the body, when stop_, mutex_ and shown_, declared after reader_,
  // are already constructed. If openpty fails, both descriptors are -1 and no thread starts, so
  // ok() is false and the destructor has nothing to close.
  Pty() {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) master_ = slave_ = -1;
    if (master_ >= 0) reader_ = std::thread([this] { Collect(); });
  }
  // The thread is joined before the descriptors are closed, so Collect cannot poll a closed one.
  // CloseMaster repeats the stop and join, which does nothing the second time.
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    CloseMaster();
  }
  bool ok() const { return master_ >= 0; }
  int slave() const { return slave_; }
  // The ASSERT leaves this helper but not the test that called it. The master must still be open:
  // after CloseMaster the descriptor is -1 and the write fails.
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // Hangs up the terminal as seen from the slave side. Setting master_ to -1 lets the destructor
  // call this again after a test has done so.
  void CloseMaster() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // Whether the terminal showed `text`, waiting for the reader to catch up
  // (a bound against hanging, not a measure of speed).
  bool Showed(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        // The lock ends with this block, before the sleep below, so that Collect can append
        // between two looks.
        std::lock_guard<std::mutex> lock(mutex_);
        // The search runs over everything drawn since the start, control sequences included. The
        // text must therefore have been sent in one unbroken run, and text since overdrawn still
        // counts.
        if (shown_.find(text) != std::string::npos) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  void Collect() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // The 20 ms timeout brings the loop back to stop_ when nothing is being drawn; without it a
      // join could wait forever.
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      shown_.append(buffer, std::size_t(n));
    }
  }

  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string shown_;
};

// Each test gets a live sample dialog and a source that both reads from and draws on the slave
// side, while the test types on the master side. Keys typed before NextEvent runs wait in the
// terminal, so a test can type first and ask for the event afterwards.
class TerminalSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    ref_ = dialogterm_test::MakeLiveSample();
    OpaqueDialog* live = lumora::platform::dialogs::LiveDialog(ref_);
    ASSERT_TRUE(live);
    dialog_ = live;
    ASSERT_EQ(dialog_->editItem, 7);  // where the focus would start: the tests start at OK
    dialog_->focusItem = 1;
    OSErr err = -1;
    source_ = MakeTerminalEventSourceOn(pty_.slave(), pty_.slave(), "xterm", &err);
    ASSERT_TRUE(source_) << err;
    EXPECT_EQ(err, kNoErr);
  }

  // The source goes first, while the dialog and the terminal it uses still exist; pty_ is
  // destroyed later, with the fixture. This also runs when SetUp stopped early, hence the check on
  // ref_.
  void TearDown() override {
    source_.reset();
    if (ref_) lumora::platform::ops::DisposeDialogWindow(ref_);
  }

  // Blocks until the source has an event. Gtest's ASSERT macros need a void function, so a failure
  // is recorded with EXPECT and the zeroed record is returned.
  EventRecord Next() {
    EventRecord e{};
    EXPECT_TRUE(source_->NextEvent(*dialog_, &e));
    return e;
  }

  Pty pty_;
  DialogRef ref_ = nullptr;
  OpaqueDialog* dialog_ = nullptr;
  std::unique_ptr<EventSource> source_;
};

TEST_F(TerminalSourceTest, TabMovesTheFocusAndSpacePressesTheFocusedItem) {
  EXPECT_EQ(TerminalEventSource(), source_.get());
  pty_.Type("\t\t ");  // OK -> Cancel -> Blur (the label and the inactive box skipped)
  const EventRecord e = Next();
  EXPECT_EQ(e.what, kMouseDown);
  // Space is reported as a click in the middle of the item: here v = 204 / 2 = 102 and h = 565 / 2
  // = 282, rounded down.
  EXPECT_EQ(e.where.v, (93 + 111) / 2);
  EXPECT_EQ(e.where.h, (250 + 315) / 2);
  EXPECT_EQ(dialog_->focusItem, 5);
  EXPECT_TRUE(pty_.Showed(" Sample "));
}

TEST_F(TerminalSourceTest, TheScreenShowsTheDialogAndNamesTheFocusedItem) {
  // Return is typed just to make Next come back; what is checked is the screen drawn meanwhile.
  pty_.Type("\r");
  Next();
  EXPECT_TRUE(pty_.Showed("focus: < OK >"));
  EXPECT_TRUE(pty_.Showed("[x] Blur"));
  EXPECT_TRUE(pty_.Showed("[1 X 1"));
}

TEST_F(TerminalSourceTest, AMouseClickIsAMouseDownWhereItLandsAndFocusesTheItem) {
  // A cell of "Blur" in the dialog's cells; the 60 x 17 cells are centred on
  // the 100 x 30 screen, with the dialog's cell 0, 0 at row 5, column 20.
  const lumora::platform::dialogs::CellGrid grid =
      lumora::platform::dialogs::LayoutDialogCells(*dialog_);
  int cellRow = -1, cellColumn = -1;
  for (int r = 0; r < grid.rows && cellRow < 0; ++r)
    for (int c = 0; c < grid.columns && cellRow < 0; ++c)
      if (grid.itemAt[std::size_t(r)][std::size_t(c)] == 5) cellRow = r, cellColumn = c;
  ASSERT_GE(cellRow, 0);
  // The mouse report as xterm sends it (SGR form, 1-based cells).
  const std::string click = "\033[<0;" + std::to_string(20 + cellColumn + 1) + ";" +
                            std::to_string(5 + cellRow + 1) + "M";
  // For a cell at row 3, column 10 this types "\033[<0;31;9M", column before row, and the event
  // should then be at v = 3 * 12 + 6 = 42, h = 10 * 6 + 3 = 63, the middle of that cell.
  pty_.Type(click);
  const EventRecord e = Next();
  EXPECT_EQ(e.what, kMouseDown);
  EXPECT_EQ(e.where.v, cellRow * 12 + 6);
  EXPECT_EQ(e.where.h, cellColumn * 6 + 3);
  EXPECT_EQ(dialog_->focusItem, 5);
}

TEST_F(TerminalSourceTest, ShiftTabAndArrowsMoveBack) {
  pty_.Type("\033[Z");  // Shift-Tab from OK wraps to the pop-up
  pty_.Type("\033OB");  // down from the pop-up (keypad mode): Half
  pty_.Type("\033[A");  // up (plain mode): the pop-up
  pty_.Type("\033[B");  // down again
  pty_.Type(" ");
  const EventRecord e = Next();
  EXPECT_EQ(e.what, kMouseDown);
  // The focus went 1, 8, 6, 8, 6, so both forms of the arrow sequences had to be understood.
  EXPECT_EQ(dialog_->focusItem, 6);
  EXPECT_EQ(e.where.h, (152 + 211) / 2);
}

TEST_F(TerminalSourceTest, KeysReachTheLoopAsKeyDowns) {
  struct Case {
    const char* name;
    const char* typed;
    std::uint8_t character;
    std::uint16_t modifiers;
  } cases[] = {
      {"return", "\r", kReturnChar, 0},
      {"keypad enter", "\033OM", kEnterChar, 0},
      {"escape", "\033", kEscapeChar, 0},
      {"ctrl-c", "\003", kEscapeChar, 0},
      {"alt-.", "\033.", '.', kCommandKey},
      {"backspace", "\177", kBackspaceChar, 0},
      {"letter", "q", 'q', 0},
      {"e acute in UTF-8", "\xC3\xA9", 0x8E, 0},
  };
  for (const Case& c : cases) {
    pty_.Type(c.typed);
    // Each event is awaited before the next case is typed. The lone escape therefore has no bytes
    // behind it and must be reported as a key, although it also begins the longer sequences.
    const EventRecord e = Next();
    EXPECT_EQ(e.what, kKeyDown) << c.name;
    EXPECT_EQ(e.message & 0xFF, c.character) << c.name;
    EXPECT_EQ(e.modifiers, c.modifiers) << c.name;
  }
}

TEST_F(TerminalSourceTest, TheFocusStartsOnTheActiveEditText) {
  // With 0 no item has the focus yet, so the source has to pick one itself: the dialog's editItem,
  // 7.
  dialog_->focusItem = 0;
  pty_.Type("x");
  const EventRecord e = Next();
  EXPECT_EQ(dialog_->focusItem, 7);
  EXPECT_EQ(e.message & 0xFF, 'x');
}

TEST_F(TerminalSourceTest, SpaceOnAnEditTextTypesASpaceThere) {
  dialog_->focusItem = 7;
  pty_.Type(" ");
  const EventRecord e = Next();
  EXPECT_EQ(e.what, kKeyDown);
  EXPECT_EQ(e.message & 0xFF, ' ');
}

TEST_F(TerminalSourceTest, TabOntoAnEditTextMakesItTheOneTypedInto) {
  dialog_->focusItem = 6;
  pty_.Type("\tx");
  const EventRecord e = Next();
  EXPECT_EQ(dialog_->focusItem, 7);
  EXPECT_EQ(dialog_->editItem, 7);
  EXPECT_EQ(e.message & 0xFF, 'x');
}

TEST_F(TerminalSourceTest, PopUpMenusAreChosenWithTheArrowsAndDismissedWithEscape) {
  struct Case {
    const char* name;
    const char* typed;
    int answer;
  } cases[] = {
      {"down twice, return", "\033OB\033[B\r", 3},
      {"up wraps to the last, space", "\033[A ", 3},
      {"escape", "\033", 0},
      {"ctrl-c", "\003", 0},
      {"return keeps the current one", "\r", 1},
  };
  for (const Case& c : cases) {
    pty_.Type(c.typed);
    // Answers count menu items from 1, and 0 means dismissed. Every case starts from item 1:
    // choosing 3 does not change the dialog's current item, or the last case would not answer 1.
    EXPECT_EQ(source_->ChoosePopupItem(*dialog_, 8), c.answer) << c.name;
  }
  EXPECT_EQ(source_->ChoosePopupItem(*dialog_, 3), 0);  // no pop-up: no menu
}

TEST_F(TerminalSourceTest, ATerminalThatGoesAwayEndsTheWait) {
  pty_.CloseMaster();
  EventRecord e{};
  EXPECT_FALSE(source_->NextEvent(*dialog_, &e));
}

TEST_F(TerminalSourceTest, OnlyOneSourceAtATime) {
  OSErr err = 0;
  // The terminal itself is usable, as SetUp has shown; the refusal comes from the source that is
  // still alive. Destroying that one also clears what TerminalEventSource returns.
  EXPECT_FALSE(MakeTerminalEventSourceOn(pty_.slave(), pty_.slave(), "xterm", &err));
  EXPECT_EQ(err, kNoTerminalErr);
  source_.reset();
  EXPECT_EQ(TerminalEventSource(), nullptr);
}

TEST(TerminalSourceSignals, ASignalThatEndsTheProgramGivesTheTerminalBackFirst) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  // The terminal must start in line mode, or the change looked for below would prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // Only the forking thread exists in the child, so the copied Pty has no running reader there.
  // Leaving through _exit skips its destructor, which would try to join that thread.
  if (child == 0) {
    DialogRef ref = dialogterm_test::MakeLiveSample();
    OSErr err = 0;
    auto source = MakeTerminalEventSourceOn(pty.slave(), pty.slave(), "xterm", &err);
    EventRecord e{};
    if (source) source->NextEvent(*lumora::platform::dialogs::LiveDialog(ref), &e);
    _exit(source ? 0 : 1);  // not reached while the dialog waits for keys
  }
  const bool shown = pty.Showed(" Sample ");
  // This is an EXPECT so that a failure still goes on to kill the child and wait for it.
  EXPECT_TRUE(shown);
  termios during{};
  // The settings belong to the terminal and not to a process, so the parent sees here what the
  // child has set. Having waited for the title, it looks after the child has begun drawing.
  tcgetattr(pty.slave(), &during);
  EXPECT_FALSE(during.c_lflag & ICANON);  // the dialog reads keys one by one
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must die of SIGTERM itself, not exit normally after restoring the terminal, so that
  // its parent sees the true cause.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TerminalSourceRefusal, NoTerminalOrAnUnusableTypeIsRefused) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  Pty pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    const char* name;
    int in, out;
    const char* type;
  } cases[] = {
      {"pipes", pipeFds[0], pipeFds[1], "xterm"},
      {"output is a pipe", pty.slave(), pipeFds[1], "xterm"},
      {"unknown type", pty.slave(), pty.slave(), "no-such-terminal-type"},
      {"dumb", pty.slave(), pty.slave(), "dumb"},
  };
  // Input and output must both be terminals, and the type must be known and capable enough; each
  // case breaks one of these conditions or more.
  for (const Case& c : cases) {
    OSErr err = 0;
    EXPECT_FALSE(MakeTerminalEventSourceOn(c.in, c.out, c.type, &err)) << c.name;
    EXPECT_EQ(err, kNoTerminalErr) << c.name;
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
