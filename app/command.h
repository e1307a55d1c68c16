// vrexport's commands. Each command lives in its own file under commands/
// and registers itself with a static CommandRegistration.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Command {
  const char* name;
  const char* summary;  // one line for `vrexport --help`
  const char* usage;    // full help for `vrexport help NAME` and `NAME --help`
  int (*run)(const std::vector<std::string>& args);  // args after the command name
};

struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};

const std::vector<Command>& AllCommands();

}  // namespace app
