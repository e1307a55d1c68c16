// Selector tables of the export components and the code that reads them.
//
// Each component has one constant table. A selector maps to an entry holding
// either a request handler (an adapter with the word calling convention, see
// handler_adapter.h) with its parameter-layout word, or one of two markers:
// not implemented, or accepted without doing anything.
#pragma once

#include <lumora/component_call.h>
#include <lumora/types.h>

#include <cstdint>

namespace vrx::frame {

// Handler words that are markers rather than addresses.
inline constexpr lumora::Word kNotImplemented = static_cast<lumora::Word>(-1);
inline constexpr lumora::Word kAcceptedNoOp = static_cast<lumora::Word>(-2);

struct SelectorEntry {
  lumora::ComponentFunction function;  // null for a marker entry
  lumora::Word marker;                 // kNotImplemented or kAcceptedNoOp when function is null
  std::uint32_t layout;                // parameter-layout word, 0 for markers

  lumora::Word HandlerWord() const {
    return function ? reinterpret_cast<lumora::Word>(function) : marker;
  }
};

inline constexpr SelectorEntry kUnimplementedEntry{nullptr, kNotImplemented, 0};
inline constexpr SelectorEntry kNoOpEntry{nullptr, kAcceptedNoOp, 0};

inline constexpr int kNegativeEntryCount = 6;  // selectors -6 .. -1

struct SelectorTable {
  const SelectorEntry* negative;  // kNegativeEntryCount entries, index = selector + 6
  std::int16_t block0Count;       // selectors 0x00 .. 0x7F
  const SelectorEntry* block0;
  std::int16_t block1Count;  // selectors 0x80 .. 0xFF
  const SelectorEntry* block1;
  std::int16_t block2Count;  // selectors 0x100 .. 0x17F
  const SelectorEntry* block2;
};

// The handler word of a selector (an address, kNotImplemented or
// kAcceptedNoOp), or 0 when the table has no entry for it. The layout word is
// written only when an entry is found.
lumora::Word LookupSelector(const SelectorTable& table, std::int16_t selector,
                            std::uint32_t* layout);

// What a component's exported entry does with a request: look the selector
// up and hand the request to the host's _CallComponentFunctionWithStorage.
lumora::ComponentResult DispatchRequest(const SelectorTable& table,
                                        lumora::ComponentParameters* params, lumora::Word storage);

// 1 when the table implements the selector (an entry holding the no-op
// marker counts), else 0.
lumora::ComponentResult TableCanDo(const SelectorTable& table, std::int16_t selector);

// The CanDoSelector and GetVersion requests: one code over every table.
template <const SelectorTable& Table>
lumora::ComponentResult CanDoSelector(lumora::Word /*storage*/, std::int16_t selector) {
  return TableCanDo(Table, selector);
}

template <std::int32_t Version>
lumora::ComponentResult GetVersion(lumora::Word /*storage*/) {
  return Version;
}

}  // namespace vrx::frame
