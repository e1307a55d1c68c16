/*
 * Finds the table entry of a selector and acts on it. FindEntry does the range checks, and
 * LookupSelector reduces the entry to a handler word and a layout. DispatchRequest and TableCanDo
 * both start from that lookup, so what is reported as supported rests on the same entries as what
 * is called.
 */
#include "frame/selector_table.h"

#include <lumora/result_codes.h>

#include "host/binding.h"

namespace vrx::frame {

using lumora::ComponentParameters;
using lumora::ComponentResult;
using lumora::Word;

namespace {

const SelectorEntry* FindEntry(const SelectorTable& table, std::int16_t selector) {
  // Blocks hold 128 selectors: 0x8B gives block 1 here and index 11 below.
  const int block = selector >> 7;  // arithmetic: every negative selector gives a negative block
  if (block < 0) {
    const int index = selector + kNegativeEntryCount;
    // Selector -7 gives index -1 and so has no entry.
    return index < 0 ? nullptr : &table.negative[index];
  }
  if (block >= 3) return nullptr;
  const int index = selector & 0x7F;
  const std::int16_t counts[3] = {table.block0Count, table.block1Count, table.block2Count};
  const SelectorEntry* entries[3] = {table.block0, table.block1, table.block2};
  if (index >= counts[block] || !entries[block]) return nullptr;
  return &entries[block][index];
}

}  // namespace

Word LookupSelector(const SelectorTable& table, std::int16_t selector, std::uint32_t* layout) {
  const SelectorEntry* entry = FindEntry(table, selector);
  if (!entry) return 0;
  if (layout) *layout = entry->layout;
  return entry->HandlerWord();
}

ComponentResult DispatchRequest(const SelectorTable& table, ComponentParameters* params,
                                Word storage) {
  if (!params) return lumora::kBadComponentSelector;
  std::uint32_t layout = 0;
  const Word handler = LookupSelector(table, params->what, &layout);
  // The markers must be sorted out before the cast below, or -1 or -2 would be called as an
  // address.
  if (handler == 0 || handler == kNotImplemented) return lumora::kBadComponentSelector;
  if (handler == kAcceptedNoOp) return lumora::kNoErr;
  if (layout == 0) return lumora::kBadComponentSelector;
  return host::CallFunctionWithStorageSlot(
      storage, params, reinterpret_cast<lumora::ComponentFunction>(handler), layout);
}

ComponentResult TableCanDo(const SelectorTable& table, std::int16_t selector) {
  std::uint32_t layout = 0;
  const Word handler = LookupSelector(table, selector, &layout);
  return (handler == 0 || handler == kNotImplemented) ? 0 : 1;
}

}  // namespace vrx::frame
