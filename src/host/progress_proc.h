// The host's progress procedure, as SetProgressCallback hands it over:
// procedure(movie, message, operation, fraction done as 16.16, refCon). A
// nonzero answer to the open or update message stops the export with it.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx {

using ProgressProc = lumora::OSErr (*)(lumora::Movie movie, std::int16_t message,
                                       std::int16_t operation, lumora::Fixed fraction,
                                       lumora::Word refCon);

inline constexpr std::int16_t kProgressOpen = 0;
inline constexpr std::int16_t kProgressUpdate = 1;
inline constexpr std::int16_t kProgressClose = 2;

// Operations the components report.
inline constexpr std::int16_t kProgressOperationExport = 1;         // Flattener, Splitter
inline constexpr std::int16_t kProgressOperationObjectExport = 12;  // Object Compressor

// The procedure behind the address the host stored, or null.
inline ProgressProc ToProgressProc(lumora::ProcAddress address) {
  return reinterpret_cast<ProgressProc>(address);
}

}  // namespace vrx
