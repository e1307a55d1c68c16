// The three exported component entries: the host calls them with every
// request to an open instance of their component.
#include <lumora/component_call.h>

#include <type_traits>

#include "frame/component_tables.h"
#include "frame/selector_table.h"

using lumora::ComponentParameters;
using lumora::ComponentResult;
using lumora::Word;

extern "C" {

__attribute__((visibility("default"))) ComponentResult OrviFlattenerComponentDispatch(
    ComponentParameters* params, Word storage) {
  return vrx::frame::DispatchRequest(vrx::frame::kFlattenerTable, params, storage);
}

__attribute__((visibility("default"))) ComponentResult OrviSplitterComponentDispatch(
    ComponentParameters* params, Word storage) {
  return vrx::frame::DispatchRequest(vrx::frame::kSplitterTable, params, storage);
}

__attribute__((visibility("default"))) ComponentResult ReduROVavadoComponentDispatch(
    ComponentParameters* params, Word storage) {
  return vrx::frame::DispatchRequest(vrx::frame::kObjectCompressorTable, params, storage);
}

}  // extern "C"

// The entries keep the host's entry signature.
static_assert(std::is_same_v<decltype(&OrviFlattenerComponentDispatch), lumora::ComponentEntry>);
static_assert(std::is_same_v<decltype(&OrviSplitterComponentDispatch), lumora::ComponentEntry>);
static_assert(std::is_same_v<decltype(&ReduROVavadoComponentDispatch), lumora::ComponentEntry>);
