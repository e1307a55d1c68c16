// Open resource files and the current one. A resource file is a parsed fork
// held in memory under a reference number; files are searched from the
// current one back through those opened before it. Reference number 0 is
// the platform's own file, which holds no resources and is current when
// nothing else is.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <vector>

namespace lumora::platform::resources {

inline constexpr std::int16_t kSystemResourceFile = 0;
inline constexpr std::int16_t kNoResourceFile = -1;

// Opens a fork as a resource file and makes it current. Returns its
// reference number, or kNoResourceFile with the last resource error set
// (kMapReadErr for a damaged fork).
std::int16_t OpenResourceFork(std::vector<std::uint8_t> fork);

// Closes a file; when it was current, the file opened before it becomes
// current. kResFileNotFoundErr for a number that is not open.
OSErr CloseResourceFork(std::int16_t ref);

std::int16_t CurrentResourceFile();
// kResFileNotFoundErr, and no change, for a number that is not open.
OSErr UseResourceFork(std::int16_t ref);
bool IsOpenResourceFile(std::int16_t ref);

// The bytes of a resource, searched from the current file back; false (and
// kResNotFoundErr as the last resource error) when no open file has it.
// The dialog manager builds dialogs and controls from these.
bool FindResourceData(OSType type, std::int16_t id, std::vector<std::uint8_t>* data);

void SetLastResourceError(OSErr err);
OSErr LastResourceErrorCode();

}  // namespace lumora::platform::resources
