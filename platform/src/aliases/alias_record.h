// Our own alias record, the data of 'alis' data references and of alias
// handles: the volume, directory id and name of the target, and its full path
// for display and for resolving when the directory table is new (another
// process). Stored big-endian; the layout is described in alias_record.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <lumora/types.h>

namespace lumora::platform::aliases {

// Alias record bytes for a file.
std::vector<std::uint8_t> MakeAliasRecord(const FileSpec& target);

// The FileSpec an alias record names, or an error code in `error`
// (malformed record, unresolvable target).
std::optional<FileSpec> ResolveAliasRecord(const std::uint8_t* data, std::size_t size,
                                           OSErr* error = nullptr);

// The full path an alias record names, if it can be resolved.
std::optional<std::string> ResolveAliasPath(const std::uint8_t* data, std::size_t size,
                                            OSErr* error = nullptr);

}  // namespace lumora::platform::aliases
