// vrexport: exports VR movies through the plug-in's components, the way the
// host's export user interface would.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"

namespace app {
namespace {

// Created on the first call, so a CommandRegistration constructed during static initialization
// finds the list ready, whatever order the source files are initialized in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp() {
  std::printf(
      "usage: vrexport COMMAND [ARGS...]\n"
      "       vrexport --help | --version\n"
      "       vrexport help COMMAND\n\n"
      "Flattens, splits and compresses VR panorama, object and tour movies.\n\n"
      "commands:\n");
  // Sorts a copy: registration order can depend on the build, and the registry itself stays
  // untouched.
  std::vector<Command> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& c : sorted) std::printf("  %-12s %s\n", c.name, c.summary);
  std::printf("\nRun 'vrexport help COMMAND' for a command's options.\n");
}

// The pointer leads into the registry's vector, so it holds only until another command is
// registered. Names must match exactly; an unknown one gives nullptr.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Registry())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
  Registry().push_back(command);
}

const std::vector<Command>& AllCommands() {
  return Registry();
}

}  // namespace app

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    app::PrintHelp();
    // Running without a command counts as a usage error, so the status is 2, while help that was
    // asked for returns 0.
    return 2;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    app::PrintHelp();
    return 0;
  }
  if (first == "--version") {
    std::printf("vrexport %s\n", VREXPORT_VERSION);
    return 0;
  }
  if (first == "help") {
    if (args.size() < 2) {
      app::PrintHelp();
      return 0;
    }
    if (const app::Command* c = app::FindCommand(args[1])) {
      std::printf("%s", c->usage);
      return 0;
    }
    std::fprintf(stderr, "vrexport: no command '%s'; see 'vrexport --help'\n", args[1].c_str());
    return 2;
  }
  const app::Command* command = app::FindCommand(first);
  if (!command) {
    std::fprintf(stderr, "vrexport: no command '%s'; see 'vrexport --help'\n", first.c_str());
    return 2;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // "--help" anywhere after the command name wins over running it, even where it stands as another
  // option's value.
  if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
    std::printf("%s", command->usage);
    return 0;
  }
  // The command gets its arguments without its own name, and its return value becomes the exit
  // status.
  return command->run(rest);
}
