#include "host/binding.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <lumora/result_codes.h>
#include <lumora/words.h>

namespace vrx::host {
namespace {

using lumora::ComponentFunction;
using lumora::ComponentInstance;
using lumora::ComponentParameters;
using lumora::ComponentResult;
using lumora::Word;

using DispatcherFn = Word (*)(std::uint32_t, std::uint32_t, const Word*);
using CallComponentFn = ComponentResult (*)(ComponentParameters*, ComponentInstance);
using CallWithStorageFn = ComponentResult (*)(Word, ComponentParameters*, ComponentFunction,
                                              std::uint32_t);

constexpr const char* kHostLibrary = "Lumora.lmx";

Word FallbackDispatcher(std::uint32_t, std::uint32_t, const Word*) {
  return lumora::ToWord<std::int32_t>(lumora::kHostNotBoundErr);
}
ComponentResult FallbackCallComponent(ComponentParameters*, ComponentInstance) {
  return lumora::kHostNotBoundErr;
}
ComponentResult FallbackCallWithStorage(Word, ComponentParameters*, ComponentFunction,
                                        std::uint32_t) {
  return lumora::kHostNotBoundErr;
}

bool Bind();

DispatcherFn gDispatcher = &FallbackDispatcher;
CallComponentFn gCallComponent = &FallbackCallComponent;
CallWithStorageFn gCallWithStorage = &FallbackCallWithStorage;
bool (*gHook)() = &Bind;

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The full path of a module named Lumora.lmx that the process already has.
std::string LoadedModulePath() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        if (!name || !*name) return 0;
        const char* base = std::strrchr(name, '/');
        base = base ? base + 1 : name;
        if (std::strcmp(base, kHostLibrary) != 0) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &found);
  return found;
}

std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Reads the value "Lumora.lmx folder" of the key "Software\Corvant\Lumora"
// from a registry file of `key\value = text` lines.
std::string RegistryValue(const std::string& file) {
  std::ifstream in(file);
  if (!in) return {};
  const std::string wanted = "Software\\Corvant\\Lumora\\Lumora.lmx folder";
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      const auto b = s.find_first_not_of(" \t\r");
      const auto e = s.find_last_not_of(" \t\r");
      return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    if (trim(line.substr(0, eq)) == wanted) return trim(line.substr(eq + 1));
  }
  return {};
}

std::string UserConfigFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
  return {};
}

bool Bind() {
  void* module = nullptr;
  const std::string loaded = LoadedModulePath();
  if (!loaded.empty()) module = dlopen(loaded.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!module) {
    for (const std::string& folder : BindingSearchFolders()) {
      const std::string path = WithSeparator(folder) + kHostLibrary;
      // NODELETE: once bound the library stays, even after our reference is dropped.
      module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
      if (module) break;
    }
  }
  if (!module) return false;
  void* withStorage = dlsym(module, "_CallComponentFunctionWithStorage");
  void* callComponent = dlsym(module, "_CallComponent");
  void* dispatcher = dlsym(module, "theLumoraDispatcher");
  const bool complete = withStorage && callComponent && dispatcher;
  if (complete) {
    gCallWithStorage = reinterpret_cast<CallWithStorageFn>(withStorage);
    gCallComponent = reinterpret_cast<CallComponentFn>(callComponent);
    gDispatcher = reinterpret_cast<DispatcherFn>(dispatcher);
    gHook = nullptr;
  }
  // The host keeps the library loaded; drop the reference taken here. A
  // module found already loaded or opened NODELETE stays mapped.
  dlclose(module);
  return complete;
}

}  // namespace

std::vector<std::string> BindingSearchFolders() {
  std::vector<std::string> folders;
  if (std::string exe = ExecutableFolder(); !exe.empty()) folders.push_back(exe);
  if (std::string v = RegistryValue("/etc/lumora/registry.conf"); !v.empty()) folders.push_back(v);
  if (std::string user = UserConfigFolder(); !user.empty())
    if (std::string v = RegistryValue(user + "/lumora/registry.conf"); !v.empty())
      folders.push_back(v);
  folders.push_back(LUMORA_SYSTEM_DIR);
  return folders;
}

bool EnsureBound() {
  if (gHook) gHook();
  return gHook == nullptr;
}

Word BoundCaller::Call(std::uint32_t selector, std::uint32_t argc, const Word* args) {
  if (gHook) gHook();
  return gDispatcher(selector, argc, args);
}

bool BoundCaller::Bound() { return gHook == nullptr; }

ComponentResult CallComponentSlot(ComponentParameters* params, ComponentInstance instance) {
  if (gHook) gHook();
  return gCallComponent(params, instance);
}

ComponentResult CallFunctionWithStorageSlot(Word storage, ComponentParameters* params,
                                            ComponentFunction handler, std::uint32_t layout) {
  if (gHook) gHook();
  return gCallWithStorage(storage, params, handler, layout);
}

void ResetBindingForTests() {
  gDispatcher = &FallbackDispatcher;
  gCallComponent = &FallbackCallComponent;
  gCallWithStorage = &FallbackCallWithStorage;
  gHook = &Bind;
}

}  // namespace vrx::host
