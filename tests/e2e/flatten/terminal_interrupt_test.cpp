// Ctrl-C typed on a real (pseudo-)terminal while vrexport flatten waits in
// the preview image chooser: the terminal sends SIGINT, the export ends as
// cancelled, and nothing is written.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// kFound means the text is in what was read so far, kEnded that a read returned nothing or failed,
// and kSilent that poll timed out or failed.
enum class Read { kFound, kEnded, kSilent };

// Reads what the terminal shows until `text` appears, the program closes
// the terminal, or it stays silent for a long while (a safety net against
// hanging, not a timed check).
Read ReadUntil(int master, const std::string& text, std::string* seen) {
  char buffer[512];
  for (;;) {
    // The whole collected text is searched before polling, so a match split over two reads, or one
    // left by an earlier call, is found without waiting.
    if (seen->find(text) != std::string::npos) return Read::kFound;
    pollfd p{master, POLLIN, 0};
    // The 60 seconds start again with each piece of output, so they limit one silence and not the
    // whole wait.
    if (poll(&p, 1, 60000) <= 0) return Read::kSilent;
    const ssize_t n = read(master, buffer, sizeof buffer);
    // On Linux, reading the master side after the program has closed its side fails with EIO
    // instead of returning 0, so both results count as the end.
    if (n <= 0) return Read::kEnded;
    seen->append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(FlattenOnATerminal, CtrlCWhileThePreviewImageIsAskedForCancels) {
  testing_support::TempDir dir;
  const std::string source = dir / "pano.mov";
  const std::string image = dir / "preview.png";
  const std::string settings = dir / "import.settings";
  const std::string out = dir / "flat.mov";
  ASSERT_EQ(testing_support::RunVrexport({"make", "pano", source}).status, 0);
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=64x32", "-frames:v", "1", image})
                .status,
            0);
  // This run saves the settings that the run on the terminal loads. That second run gets no
  // --preview-image and is expected to ask for one.
  ASSERT_EQ(testing_support::RunVrexport({"flatten", source, dir / "first.mov", "--preview-image",
                                          image, "--save-settings", settings})
                .status,
            0);
  // The file count at the end relies on this output being gone.
  fs::remove(dir / "first.mov");

  int master = -1;
  // forkpty gives the child the new terminal as its controlling terminal and as its standard
  // streams. Without that, the byte 0x03 would not become a SIGINT for it.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(VREXPORT_BIN, VREXPORT_BIN, "flatten", source.c_str(), out.c_str(), "--settings",
          settings.c_str(), static_cast<char*>(nullptr));
    // Reached just when execl fails. _exit skips the exit handlers and buffered output copied from
    // the test process, and 127 fails the status check below.
    _exit(127);
  }
  std::string seen;
  // Typing has to wait for the prompt, or the interrupt could arrive before the chooser is open.
  const bool asked = ReadUntil(master, "Choose a file", &seen) == Read::kFound;
  EXPECT_TRUE(asked) << seen;
  if (asked) {
    const char interrupt = 0x03;  // the terminal's interrupt character
    EXPECT_EQ(write(master, &interrupt, 1), 1);
  } else {
    kill(pid, SIGKILL);
  }
  int status = 0;
  // This text is not expected in the output, so the call reads on until the terminal closes.
  // Reading also keeps the child from blocking on a full terminal buffer.
  if (ReadUntil(master, "\x01 never shown", &seen) == Read::kSilent) {
    ADD_FAILURE() << "vrexport did not end after Ctrl-C: " << seen;
    kill(pid, SIGKILL);
  }
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << seen;
  // 130 is 128 + 2, the shell's number for SIGINT, but here the program must return it itself:
  // WIFEXITED above rejects a death by the signal.
  EXPECT_EQ(WEXITSTATUS(status), 130) << seen;
  EXPECT_NE(seen.find("flat.mov: cancelled; nothing was written"), std::string::npos) << seen;
  EXPECT_FALSE(fs::exists(out));
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3);  // the source, the image and the settings
}

TEST(FlattenOnATerminal, APathTypedAtThePreviewImagePromptIsUsed) {
  testing_support::TempDir dir;
  const std::string source = dir / "pano.mov";
  const std::string image = dir / "preview.png";
  const std::string settings = dir / "import.settings";
  const std::string out = dir / "flat.mov";
  ASSERT_EQ(testing_support::RunVrexport({"make", "pano", source}).status, 0);
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=64x32", "-frames:v", "1", image})
                .status,
            0);
  // first.mov stays in place here, as the reference for the size check at the end.
  ASSERT_EQ(testing_support::RunVrexport({"flatten", source, dir / "first.mov", "--preview-image",
                                          image, "--save-settings", settings})
                .status,
            0);

  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(VREXPORT_BIN, VREXPORT_BIN, "flatten", source.c_str(), out.c_str(), "--settings",
          settings.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  const bool asked = ReadUntil(master, "Choose a file", &seen) == Read::kFound;
  EXPECT_TRUE(asked) << seen;
  if (asked) {
    // A terminal in line mode hands the typed text to the program once the newline arrives.
    const std::string answer = image + "\n";
    EXPECT_EQ(write(master, answer.data(), answer.size()), ssize_t(answer.size()));
  } else {
    kill(pid, SIGKILL);
  }
  int status = 0;
  if (ReadUntil(master, "\x01 never shown", &seen) == Read::kSilent) {
    ADD_FAILURE() << "vrexport did not end after the answer: " << seen;
    kill(pid, SIGKILL);
  }
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << seen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  // Both exports use the same source, image and settings, so their lengths should agree; the
  // contents are not compared. file_size throws if the output is missing, which also fails the
  // test.
  EXPECT_EQ(fs::file_size(out), fs::file_size(dir / "first.mov")) << seen;
}

}  // namespace
