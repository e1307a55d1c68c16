// The selector tables and versions of the three export components.
#pragma once

#include <cstdint>

#include "frame/selector_table.h"

namespace vrx::frame {

inline constexpr std::int32_t kFlattenerVersion = 0x00010005;
inline constexpr std::int32_t kSplitterVersion = 0x00010004;
inline constexpr std::int32_t kObjectCompressorVersion = 0x00010001;

extern const SelectorTable kFlattenerTable;
extern const SelectorTable kSplitterTable;
extern const SelectorTable kObjectCompressorTable;

}  // namespace vrx::frame
