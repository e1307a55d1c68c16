// vrexport settings flatten|split|compress: a component's own settings
// dialog, run the way the host's export user interface runs it (open the
// component, SetSettings, RunSettingsDialog, GetSettings), with its events
// from the terminal or from a script, and the settings saved for the export
// commands' --settings.
#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "commands/settings_summary.h"
#include "export_session.h"
#include "messages.h"
#include "movie_info/movie_summary.h"
#include "platform_ops.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// These statuses are documented in the usage text, so scripts may rely on them and their values
// should not change.
constexpr int kFailedStatus = 1;
constexpr int kUsageStatus = 2;
// Kept apart from a failure so that a script can tell a person's Cancel from an error.
constexpr int kCancelledStatus = 3;

const char kUsage[] =
    "usage: vrexport settings flatten|split|compress [options]\n"
    "\n"
    "Shows the settings dialog of the Flattener (flatten), the Splitter (split)\n"
    "or the Object Compressor (compress). On OK the settings are saved with\n"
    "--save, in the form 'vrexport flatten', 'split' and 'compress' read with\n"
    "--settings FILE, or else printed; on Cancel nothing is written.\n"
    "\n"
    "options:\n"
    "  --load FILE       start from settings saved before (as --settings reads them)\n"
    "  --save FILE       on OK write the settings to FILE: under a temporary name\n"
    "                    in its folder first, renamed when complete\n"
    "  --movie FILE      the movie the settings are for: the Flattener offers its\n"
    "                    preview settings only for panoramas, the Object\n"
    "                    Compressor proposes the movie's size as the target\n"
    "  --script EVENTS   take the dialog's events from EVENTS instead of the\n"
    "                    terminal (@FILE reads them from FILE): steps separated by\n"
    "                    ';' or new lines, each one of\n"
    "                      click N       press item N (a mouse-down at its centre)\n"
    "                      choose N M    pick entry M of the pop-up menu item N\n"
    "                      type TEXT     type TEXT (\\; for ';', \\\\ for '\\')\n"
    "                      key NAME      return, enter, escape, tab, backspace,\n"
    "                                    delete, left, right, up, down, space or\n"
    "                                    one character, after any of cmd-,\n"
    "                                    shift-, option-, ctrl- (key cmd-.)\n"
    "                      wait N        N empty events\n"
    "                      snapshot      record the dialog as text (--transcript)\n"
    "  --transcript FILE write what the script's snapshot steps recorded to FILE\n"
    "\n"
    "Without --script the dialog is drawn on the terminal, which standard input\n"
    "and output must both be; with neither, the command stops at once. Keys:\n"
    "  Tab, Shift-Tab          move the focus (shown in reverse video and named\n"
    "                          below the dialog) to the next or previous item\n"
    "                          that can be pressed, in the dialog's item order;\n"
    "                          dimmed items are inactive\n"
    "  arrow keys              move it to the nearest such item that way\n"
    "  Space                   press the focused item: flip a check box, pick a\n"
    "                          radio button, push a button, open a pop-up menu\n"
    "                          (in a text field it types a space)\n"
    "  Return, Enter           the default button (OK)\n"
    "  Escape, Ctrl-C          Cancel\n"
    "  Alt+.                   command-period, which cancels too (terminals send\n"
    "                          Alt+. as Escape and . at once; typed one after the\n"
    "                          other, Escape alone cancels first); the Object\n"
    "                          Compressor's dialog has no cancel key: Tab to its\n"
    "                          Cancel button and press Space\n"
    "  other keys              typed into the active text field (Backspace and\n"
    "                          Delete erase)\n"
    "  mouse click             press the item under the pointer\n"
    "In an open pop-up menu Up and Down choose, Return or Space pick, Escape or\n"
    "Ctrl-C close it unchanged.\n"
    "\n"
    "examples:\n"
    "  vrexport settings flatten --save pano.settings\n"
    "  vrexport flatten pano.mov pano-fast.mov --settings pano.settings\n"
    "  vrexport settings split --script 'click 3; click 1' --save tour.settings\n"
    "\n"
    "exit status: 0 OK (settings saved or printed); 1 a failure (the message\n"
    "names the file and the reason), also when the script ran out before the\n"
    "dialog closed; 2 bad arguments, or neither a terminal nor --script;\n"
    "3 the dialog was cancelled (nothing written).\n";

// Ties the word typed on the command line to the name used in messages and to the manufacturer
// code by which the component is found.
struct ComponentChoice {
  const char* command;
  const char* name;
  lumora::OSType manufacturer;
};
// ParseOptions searches this table, so a new row is enough for the word to be accepted, but the
// usage text and the error messages list the words separately.
constexpr ComponentChoice kComponents[] = {
    {"flatten", "the Flattener", lumora::FourCharCode("vrwe")},
    {"split", "the Splitter", lumora::FourCharCode("vrsp")},
    {"compress", "the Object Compressor", lumora::FourCharCode("vrob")},
};

// The component points into the static table above and is not owned. The scripted flag is separate
// from the script text because --script with an empty text still counts as given, and Prepare then
// answers that it has no events.
struct Options {
  const ComponentChoice* component = nullptr;
  std::string load, save, movie, script, transcript;
  bool scripted = false;
};

// Returns the status for bad arguments, so a caller can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "vrexport: %s\n", message.c_str());
  return kUsageStatus;
}

// Returns 0 or the exit status to leave with, after its message is printed. On 0 the component is
// set, and Run dereferences it without another test.
int ParseOptions(const std::vector<std::string>& args, Options* o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i onto it, so the loop's increment passes it. Since a was
    // bound before that, it still names the option. The value may begin with a dash.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (a == "--load") {
      if (!value(&o->load)) return Usage("--load needs a FILE");
    } else if (a == "--save") {
      if (!value(&o->save)) return Usage("--save needs a FILE");
    } else if (a == "--movie") {
      if (!value(&o->movie)) return Usage("--movie needs a FILE");
    } else if (a == "--script") {
      if (!value(&o->script)) return Usage("--script needs EVENTS");
      o->scripted = true;
    } else if (a == "--transcript") {
      if (!value(&o->transcript)) return Usage("--transcript needs a FILE");
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short for this branch and is reported below as an unknown component.
      return Usage("settings: unknown option '" + a + "'; see 'vrexport help settings'");
    } else if (o->component) {
      // Naming the same component twice is refused as well, since the test looks at whether one is
      // set and not at which.
      return Usage("settings: one component at a time; see 'vrexport help settings'");
    } else {
      for (const ComponentChoice& c : kComponents)
        if (a == c.command) o->component = &c;
      if (!o->component)
        return Usage("settings: no component '" + a + "'; name flatten, split or compress");
    }
  }
  // These checks come after the loop because they concern arguments that may be missing or stand
  // in any order.
  if (!o->component) return Usage("settings needs flatten, split or compress");
  if (!o->transcript.empty() && !o->scripted)
    return Usage("--transcript records the snapshots of a --script");
  // Saving ends in a rename onto the target, which would replace the movie with the settings.
  if (!o->save.empty() && !o->movie.empty() && SamePath(o->save, o->movie))
    return Usage("--save may not name the movie");
  return 0;
}

// The events of --script: the text, or a file's text after '@'.
bool ScriptText(const Options& o, std::string* text) {
  if (o.script.empty() || o.script[0] != '@') {
    *text = o.script;
    return true;
  }
  // Binary mode passes the script's bytes on unchanged, line endings included.
  std::ifstream in(o.script.substr(1), std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file does not set bad, so just a real read error returns false. An
  // empty file succeeds with an empty text, which Prepare then refuses.
  return !in.bad();
}

// The dialog's event source for the command's life: the script, or the
// terminal; both are given back when it ends.
class DialogEvents {
 public:
  // The script and the terminal mode are state of the host, not of this object, so they are reset
  // here on every return path of Run, including the early ones.
  ~DialogEvents() {
    Stop();
    host::SetDialogEventScript(nullptr);
  }
  // Run calls this as soon as the dialog is over, so its later messages reach an ordinary screen;
  // the destructor calls it again.
  void Stop() { host::UseTerminalEvents(0); }
  // Sets the script, or checks that there is a terminal: 0, or the exit
  // status of a failure (after its message).
  int Prepare(const Options& o) {
    // A script needs no terminal. Without one, this step just checks that a terminal is there and
    // leaves it untouched until Start.
    if (!o.scripted) {
      // Both ends are needed, since keys come in through one and the dialog is drawn on the other.
      if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return 0;
      return Usage(
          "settings: the dialog needs a terminal (standard input and output), or its events "
          "given with --script; see 'vrexport help settings'");
    }
    std::string text;
    // ScriptText fails just for the '@' form, so dropping the first character leaves the file's
    // name for the message.
    if (!ScriptText(o, &text)) return Fail(o.script.substr(1), lumora::kFileNotFoundErr);
    // A script of nothing but blanks and separators has to be refused before the extra step is
    // added, because after that the text is no longer empty.
    if (text.find_first_not_of(" \t\r\n;") == std::string::npos)
      return Usage("--script: no events");
    // One empty event after the script's own tells a script that ran out
    // (it is used up too) from one that closed the dialog (it is left).
    text += "\nwait 1";
    if (host::SetDialogEventScript(text.c_str()) != 0)
      return Usage("--script: not an event script; see 'vrexport help settings'");
    return 0;
  }
  // The terminal takes over the screen only now, just before the dialog.
  std::int32_t Start(const Options& o) {
    // With a script this does nothing and succeeds, so Run can call it in both cases.
    return o.scripted ? lumora::kNoErr : host::UseTerminalEvents(1);
  }
};

// The component instance whose dialog runs.
class SettingsComponent {
 public:
  // Without a successful Open there is no instance to close.
  ~SettingsComponent() {
    if (instance_) host::CloseComponentInstance(instance_);
  }
  // Must succeed before any other method, since they all pass the instance to the host. Call it
  // once per object: a second call would overwrite the first instance without closing it.
  std::int32_t Open(lumora::OSType manufacturer) {
    const lumora::ComponentDescription want{lumora::FourCharCode("spit"),
                                            lumora::FourCharCode("MooV"), manufacturer, 0, 0};
    lumora::Component component = host::FindComponentMatching(nullptr, &want);
    if (!component) return lumora::kComponentNotFoundErr;
    return host::OpenComponentInstance(component, &instance_);
  }
  // Passes the container itself, and the caller keeps the duty of disposing it.
  lumora::ComponentResult SetSettings(lumora::AtomContainer settings) {
    return Call(lumora::kMovieExportSetSettingsSelect, {lumora::ToWord(settings)});
  }
  // Passes the address of the caller's container variable, which the component fills in.
  lumora::ComponentResult GetSettings(lumora::AtomContainer* settings) {
    return Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(settings)});
  }
  // Reports two things: the component's result and, through the address of answer, whether the
  // person cancelled. Both have to be looked at, because Run accepts either as a sign of
  // cancelling.
  lumora::ComponentResult RunSettingsDialog(lumora::Movie movie, bool* cancelled) {
    lumora::Boolean answer = 0;
    const lumora::ComponentResult r =
        Call(lumora::kMovieExportDoUserDialogSelect,
             {lumora::ToWord(movie), 0, 0, 0, lumora::ToWord(&answer)});
    *cancelled = answer != 0;
    return r;
  }

 private:
  // Packs the parameters as words into a zeroed request, in the order given, and sends it to the
  // instance. The size is counted in bytes, not in words. The longest list here has five entries,
  // and a list beyond the room of the request's array would need a larger ComponentRequest.
  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params) {
    lumora::ComponentRequest<8> request{};
    request.head.what = selector;
    request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
    std::size_t n = 0;
    for (lumora::Word w : params) request.params[n++] = w;
    return host::CallComponent(instance_, &request.head);
  }

  lumora::ComponentInstance instance_ = nullptr;
};

// Owns one atom container and disposes it at the end of its scope, so the early returns in Run
// need no cleanup of their own.
class Container {
 public:
  ~Container() { host::DisposeAtomContainer(c_); }
  // For calls that hand a container back through a pointer. What was held before is disposed
  // first, and the null makes sure that a call which fails without storing anything doesn't lead
  // to a second disposal of the old one.
  lumora::AtomContainer* Out() {
    host::DisposeAtomContainer(c_);
    c_ = nullptr;
    return &c_;
  }
  // Lends the container; it stays valid until this object ends or Out is called again.
  lumora::AtomContainer get() const { return c_; }

 private:
  lumora::AtomContainer c_ = nullptr;
};

// The folder --save writes into must exist before the dialog runs, so that
// what the person chose is not lost afterwards.
int CheckSavePath(const std::string& save) {
  std::error_code ec;
  // The error_code form makes a path that doesn't exist yet simply not a folder, instead of
  // raising an exception.
  if (fs::is_directory(save, ec)) return Usage(save + ": --save names a folder; name the file");
  // A bare name such as "tour.settings" has an empty parent and means the current folder, so there
  // is nothing to check.
  const fs::path parent = fs::path(save).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) return Fail(save, lumora::kDirNotFoundErr);
  return 0;
}

// Writes to a temporary file and renames it onto the target when it is complete, so a failed write
// leaves an earlier settings file as it was. The temporary file is in the same folder to keep the
// rename within one file system.
std::int32_t SaveSettings(const std::string& path, lumora::AtomContainer settings) {
  std::string name = fs::path(path).filename().string();
  // The process ID keeps two commands that save to the same name at once from writing to the same
  // temporary file.
  const std::string suffix = ".partial-" + std::to_string(getpid());
  // Keeps the temporary name within 255 bytes, the usual limit for a file name. With process ID
  // 12345 the suffix has 14 bytes and the name is cut to 240, so the dot, name and suffix make 1 +
  // 240 + 14 = 255. The final name is not cut.
  if (name.size() > 255 - 1 - suffix.size()) name.resize(255 - 1 - suffix.size());
  const fs::path temporary = fs::path(path).parent_path() / ("." + name + suffix);
  std::error_code ec;
  if (std::int32_t err = WriteSettingsFile(temporary.string(), settings)) {
    // The outcome of this removal is ignored, so the caller gets the write error that caused it.
    fs::remove(temporary, ec);
    return err;
  }
  fs::rename(temporary, path, ec);
  // The rename's result must be read before the removal below, which reuses ec.
  if (!ec) return lumora::kNoErr;
  fs::remove(temporary, ec);
  return lumora::kIOErr;
}

std::int32_t WriteTranscript(const std::string& path) {
  // The first call, without a buffer, asks for the length, and the second fetches the text. The
  // buffer has one byte more for a terminator, which is not written to the file.
  const lumora::BlockSize length = host::GetDialogTranscript(nullptr, 0);
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  host::GetDialogTranscript(text.data(), static_cast<lumora::BlockSize>(text.size()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(length));
  // Closing flushes the buffered bytes, so a full disk may show up just here. The stream is
  // therefore tested after the close.
  out.close();
  return out ? lumora::kNoErr : lumora::kIOErr;
}

// Arguments, save folder, events, movie, component and loaded settings are dealt with in turn
// before the dialog opens, so that none of them can fail after the person has made their choices.
int Run(const std::vector<std::string>& args) {
  Options o;
  if (int status = ParseOptions(args, &o)) return status;
  if (!o.save.empty())
    if (int status = CheckSavePath(o.save)) return status;

  // Declared before the movie and the component, so it is destroyed last, and the script stays set
  // until the instance is closed.
  DialogEvents events;
  if (int status = events.Prepare(o)) return status;
  // The movie outlives the instance, which may keep what it learnt of it.
  OpenedMovie movie;
  if (!o.movie.empty())
    if (std::int32_t err = movie.Open(o.movie)) return Fail(o.movie, err);
  SettingsComponent component;
  if (std::int32_t err = component.Open(o.component->manufacturer))
    return Fail(std::string(o.component->name) + " (see 'vrexport components')", err);
  if (!o.load.empty()) {
    // The inner block disposes the loaded container as soon as the component has been given its
    // settings. Errors in reading and in applying them are both reported under the file's name.
    Container loaded;
    if (std::int32_t err = ReadSettingsFile(o.load, loaded.Out())) return Fail(o.load, err);
    if (std::int32_t err = component.SetSettings(loaded.get())) return Fail(o.load, err);
  }

  // Starting this late keeps the messages of all earlier failures on the normal screen.
  if (std::int32_t err = events.Start(o)) return Fail("settings: the terminal", err);
  // Without this, snapshots from before this dialog could end up in the transcript.
  host::ClearDialogTranscript();
  bool cancelled = false;
  const std::int32_t result = component.RunSettingsDialog(movie.movie(), &cancelled);
  // Read before the event source is torn down, because the count belongs to the script that the
  // destructor removes.
  const std::int32_t scriptLeft = host::CountScriptedEventsLeft();
  events.Stop();  // the terminal is the shell's again from here
  // Written before the outcome is judged, so the snapshots are kept for a dialog that was
  // cancelled, failed or ran out of script.
  if (!o.transcript.empty())
    if (std::int32_t err = WriteTranscript(o.transcript)) return Fail(o.transcript, err);

  // Zero means that the empty event added by Prepare was used too, so the dialog was still open
  // when the script ended. This must come before the plain cancel test, or such a run would exit
  // with 3 instead of 1.
  if (o.scripted && scriptLeft == 0 && (cancelled || result == lumora::kUserCanceledErr)) {
    std::fprintf(stderr,
                 "vrexport: settings: the script ran out of events before the dialog closed; "
                 "nothing was written\n");
    return kFailedStatus;
  }
  // A cancel can arrive as the flag or as a result code, and the two are treated alike.
  if (cancelled || result == lumora::kUserCanceledErr) {
    // The string joined for the message is a temporary that lasts until fprintf returns, so its
    // pointer is valid for the call.
    std::fprintf(stderr, "vrexport: settings: cancelled; %s\n",
                 o.save.empty() ? "nothing was written" : (o.save + " was not written").c_str());
    return kCancelledStatus;
  }
  // Cancelling has been dealt with above, so a nonzero result here is a real failure.
  if (result) return Fail(std::string(o.component->name) + "'s settings dialog", result);
  // One event left is just the one that Prepare added, so it is not reported and is subtracted
  // from the count. A count of 3 is shown as 2 unused events. This is a notice, and the settings
  // are still saved.
  if (o.scripted && scriptLeft > 1)
    std::fprintf(stderr,
                 "vrexport: settings: the dialog closed with %d event%s of the script unused\n",
                 scriptLeft - 1, scriptLeft - 1 == 1 ? "" : "s");

  // The settings are fetched once the dialog has ended with OK, and from the same instance, which
  // holds what was chosen.
  Container settings;
  if (std::int32_t err = component.GetSettings(settings.Out()))
    return Fail(std::string(o.component->name) + "'s settings", err);
  // Without --save a description goes to standard output and no settings file is written.
  if (o.save.empty()) {
    std::printf("%s", DescribeSettings(settings.get()).c_str());
    return 0;
  }
  if (std::int32_t err = SaveSettings(o.save, settings.get())) return Fail(o.save, err);
  std::printf("%s: settings of %s saved\n", o.save.c_str(), o.component->name);
  return 0;
}

// Constructed at program start, this links the word "settings" to Run and to the usage text above.
const CommandRegistration kRegistration{
    {"settings", "show a component's settings dialog and save what is chosen", kUsage, &Run}};

}  // namespace
}  // namespace app
