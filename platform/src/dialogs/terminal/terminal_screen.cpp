#include "dialogs/terminal/terminal_screen.h"

#include <errno.h>
#include <langinfo.h>
#include <lumora/result_codes.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "dialogs/terminal/curses_wide.h"

// term.h names capabilities as macros; these two clash with the members.
#undef columns
#undef lines

#include <array>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace lumora::platform::dialogs::terminal {
namespace {

// Escape within this many milliseconds of the next key is Alt with that key;
// alone it is Escape. Short, so that Escape answers at once.
constexpr int kEscapeDelayMs = 25;
// Reads that fail one after another this often mean the terminal is gone.
constexpr int kFailedReadsForGone = 8;

// What a signal handler needs to give the terminal back: only
// async-signal-safe calls (tcsetattr, write) use it.
struct Emergency {
  int fd = -1;
  termios saved{};
  char restore[128] = {};
  std::size_t restoreLength = 0;
};
Emergency gEmergency;
volatile std::sig_atomic_t gEmergencyArmed = 0;

constexpr std::array<int, 5> kFatalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
std::array<struct sigaction, kFatalSignals.size()> gPreviousActions{};

TerminalScreen* gOpenScreen = nullptr;

void RestoreInHandler() {
  if (!gEmergencyArmed) return;
  gEmergencyArmed = 0;
  if (gEmergency.restoreLength) {
    const ssize_t written = write(gEmergency.fd, gEmergency.restore, gEmergency.restoreLength);
    (void)written;  // nothing more can be done in a signal handler
  }
  tcsetattr(gEmergency.fd, TCSANOW, &gEmergency.saved);
}

void OnFatalSignal(int signal) {
  RestoreInHandler();
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == signal) sigaction(signal, &gPreviousActions[i], nullptr);
  raise(signal);  // delivered to the previous handler (or ends the program) on return
}

void AtExit() {
  if (gOpenScreen) gOpenScreen->Hide();
}

// A capability string without its padding marks ("$<5>").
void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (!value || value == reinterpret_cast<char*>(-1)) return;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    if (gEmergency.restoreLength + 1 >= sizeof gEmergency.restore) return;
    gEmergency.restore[gEmergency.restoreLength++] = *p;
  }
}

void AppendText(const char* text) {
  for (; *text && gEmergency.restoreLength + 1 < sizeof gEmergency.restore; ++text)
    gEmergency.restore[gEmergency.restoreLength++] = *text;
}

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::Open(int inFd, int outFd, const char* terminalType,
                                                     OSErr* error) {
  auto fail = [&]() -> std::unique_ptr<TerminalScreen> {
    if (error) *error = kNoTerminalErr;
    return nullptr;
  };
  if (gOpenScreen || !isatty(inFd) || !isatty(outFd)) return fail();
  if (!terminalType) terminalType = std::getenv("TERM");
  if (!terminalType || !*terminalType) return fail();
  // Ask for the type quietly first: newterm prints its complaint otherwise.
  int setupError = 0;
  if (setupterm(const_cast<char*>(terminalType), outFd, &setupError) != OK) return fail();
  // A terminal that cannot place the cursor (dumb) cannot show a dialog.
  char* move = tigetstr(const_cast<char*>("cup"));
  const bool addressable = move && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) return fail();

  std::unique_ptr<TerminalScreen> s(new TerminalScreen());
  // Wide characters need a character set from the environment; C.UTF-8 when
  // the environment names none that can show them.
  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) s->previousLocale_ = current;
  std::setlocale(LC_CTYPE, "");
  if (!CodesetIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  s->unicode_ = CodesetIsUtf8();

  tcgetattr(inFd, &gEmergency.saved);
  gEmergency.fd = inFd;
  const int inCopy = dup(inFd), outCopy = dup(outFd);
  s->in_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  s->out_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  if (!s->in_ || !s->out_) {
    if (!s->in_ && inCopy >= 0) close(inCopy);
    if (!s->out_ && outCopy >= 0) close(outCopy);
    return fail();  // the destructor closes what was opened and restores the locale
  }

  std::array<struct sigaction, kFatalSignals.size()> before{};
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], nullptr, &before[i]);
  set_escdelay(kEscapeDelayMs);
  s->screen_ = newterm(terminalType, s->out_, s->in_);
  if (!s->screen_) return fail();
  set_term(s->screen_);
  s->window_ = stdscr;
  raw();  // Ctrl-C reaches the dialog as a key (it cancels) instead of a signal
  noecho();
  nonl();
  keypad(s->window_, TRUE);
  meta(s->window_, TRUE);
  curs_set(0);
  // Cursor keys as terminals send them outside keypad mode too, since some
  // ignore the request to switch.
  const struct {
    const char* sequence;
    int key;
  } kPlainKeys[] = {{"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT},
                    {"\033[D", KEY_LEFT}, {"\033[H", KEY_HOME}, {"\033[F", KEY_END},
                    {"\033[Z", KEY_BTAB}, {"\033OM", KEY_ENTER}};
  for (const auto& k : kPlainKeys) define_key(k.sequence, k.key);
  mousemask(BUTTON1_PRESSED, nullptr);
  mouseinterval(0);

  gEmergency.restoreLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendText("\033[?1006;1000l");  // mouse reports off
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  gPreviousActions = before;
  gEmergencyArmed = 1;
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  static const bool registered = (std::atexit(&AtExit), true);
  (void)registered;
  s->shown_ = true;
  gOpenScreen = s.get();
  return s;
}

TerminalScreen::~TerminalScreen() {
  if (screen_) {
    set_term(screen_);
    if (shown_) endwin();
    delscreen(screen_);
    gEmergencyArmed = 0;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
      sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
  }
  if (in_) std::fclose(in_);
  if (out_) std::fclose(out_);
  if (!previousLocale_.empty()) std::setlocale(LC_CTYPE, previousLocale_.c_str());
  if (gOpenScreen == this) gOpenScreen = nullptr;
}

void TerminalScreen::Show() {
  set_term(screen_);
  if (shown_) return;
  reset_prog_mode();
  clearok(window_, TRUE);
  shown_ = true;
}

void TerminalScreen::Hide() {
  if (!shown_) return;
  set_term(screen_);
  werase(window_);
  wrefresh(window_);
  endwin();
  shown_ = false;
}

bool TerminalScreen::MouseCell(int* row, int* column) {
  MEVENT event{};
  if (getmouse(&event) != OK || !(event.bstate & BUTTON1_PRESSED)) return false;
  *row = event.y;
  *column = event.x;
  return true;
}

int TerminalScreen::rows() const {
  return getmaxy(window_);
}
int TerminalScreen::columns() const {
  return getmaxx(window_);
}

int TerminalScreen::ReadOne(int timeoutMs, int* value) {
  wtimeout(window_, timeoutMs);
  wint_t c = 0;
  errno = 0;
  const int r = wget_wch(window_, &c);
  if (r == ERR) {
    if (timeoutMs >= 0) return -1;
    // A blocking read that fails again and again: the terminal hung up.
    if (errno != EINTR && ++failedReads_ >= kFailedReadsForGone) return -2;
    return -1;
  }
  failedReads_ = 0;
  *value = static_cast<int>(c);
  return r == KEY_CODE_YES ? 0 : 1;
}

bool TerminalScreen::ReadKey(TerminalKey* key) {
  Show();
  for (;;) {
    int value = 0;
    const int kind = ReadOne(-1, &value);
    if (kind == -2) return false;
    if (kind == -1) continue;
    *key = TerminalKey{kind == 0, value, false};
    if (kind == 0 || value != 0x1B) return true;
    int next = 0;
    const int nextKind = ReadOne(kEscapeDelayMs, &next);
    if (nextKind == 1) {
      key->value = next;
      key->alt = true;
    } else if (nextKind == 0) {
      ungetch(next);
    }
    return true;
  }
}

}  // namespace lumora::platform::dialogs::terminal
