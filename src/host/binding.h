// Binding of the plug-in to the host library "Lumora.lmx" at run time.
//
// Three entry slots hold the host's entries once bound; until then each holds
// a fallback that answers -2095, and the binding hook runs before every call
// and tries again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lumora/component_call.h>
#include <lumora/types.h>

namespace vrx::host {

struct BoundCaller {
  static lumora::Word Call(std::uint32_t selector, std::uint32_t argc, const lumora::Word* args);
  static bool Bound();
};

// Runs the hook if it is set; true when the slots hold the host's entries.
bool EnsureBound();

// _CallComponent and _CallComponentFunctionWithStorage through their slots.
lumora::ComponentResult CallComponentSlot(lumora::ComponentParameters* params,
                                          lumora::ComponentInstance instance);
lumora::ComponentResult CallFunctionWithStorageSlot(lumora::Word storage,
                                                    lumora::ComponentParameters* params,
                                                    lumora::ComponentFunction handler,
                                                    std::uint32_t layout);

// The folders binding tries after a module already in the process, in order:
// the executable's folder, the registry value under the local-machine root,
// under the current-user root, and the system directory.
std::vector<std::string> BindingSearchFolders();

// Forgets the binding (tests only): the slots go back to the fallbacks.
void ResetBindingForTests();

}  // namespace vrx::host
