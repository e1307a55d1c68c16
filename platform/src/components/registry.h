// The component registry: every component the platform knows, its instances,
// and the calls that reach them.
//
// Platform components register themselves at start-up with
// RegisterComponent; plug-in libraries found on the component path are
// registered from their appended resource forks by the loader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lumora/component_call.h>
#include <lumora/types.h>

namespace lumora::platform::components {

struct ComponentRecord {
  ComponentDescription description{};
  std::string name;         // shown in export lists
  std::string info;         // one-line description
  std::int32_t version = 0;
  ComponentEntry entry = nullptr;
  std::string libraryPath;  // empty for the platform's own components
  std::vector<std::uint8_t> resourceFork;  // the library's fork, empty if none
  // String lists this component answers GetComponentStringItem from:
  // (list id, strings), for platform components.
  std::vector<std::pair<std::int16_t, std::vector<std::string>>> stringLists;
};

struct InstanceRecord {
  ComponentRecord* component = nullptr;
  Word storage = 0;
};

// Registers a component and returns it; the registry owns the record.
Component RegisterComponent(ComponentRecord record);

// The record behind a component or an instance (either may be passed where
// a Component is expected), or nullptr.
ComponentRecord* RecordOf(Component c);
InstanceRecord* InstanceOf(ComponentInstance ci);

// Every registered component, in registration order.
std::vector<Component> AllComponents();

// Runs the registration of the platform's own components and the scan of
// the component path once, on first use.
void EnsureRegistered();

// Hooks through which families add their components and the plug-in loader
// runs; each runs once inside EnsureRegistered.
void AddRegistrar(void (*registrar)());

// Builds a request record and calls a component instance with it.
ComponentResult CallInstance(ComponentInstance ci, std::int16_t selector,
                             std::initializer_list<Word> params);

}  // namespace lumora::platform::components
