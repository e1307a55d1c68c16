// Our own alias record, the data of 'alis' data references and of alias
// handles: the volume, directory id and name of the target, and its full path
// for display and for resolving when the directory table is new (another
// process). Stored big-endian; the layout is described at its definition in
// alias_record.cpp.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform::aliases {

// Alias record bytes for a file.
std::vector<std::uint8_t> MakeAliasRecord(const FileSpec& target);

// The same, optionally minimal and optionally also holding the target's path
// relative to the folder of `fromFile` (found again when both files moved
// together). Empty when the target's name or directory is bad (`error`).
std::vector<std::uint8_t> MakeAliasRecord(const FileSpec& target, const FileSpec* fromFile,
                                          bool minimal, OSErr* error = nullptr);

// The FileSpec an alias record names, or an error code in `error`
// (malformed record, unresolvable target).
std::optional<FileSpec> ResolveAliasRecord(const std::uint8_t* data, std::size_t size,
                                           OSErr* error = nullptr);

// The same, trying the path relative to `fromFile` first when the record
// holds one; `changed` tells whether the result differs from the record's
// own volume, directory id and name.
std::optional<FileSpec> ResolveAliasRecord(const std::uint8_t* data, std::size_t size,
                                           const FileSpec* fromFile, bool* changed,
                                           OSErr* error = nullptr);

// The full path an alias record names, if it can be resolved.
std::optional<std::string> ResolveAliasPath(const std::uint8_t* data, std::size_t size,
                                            OSErr* error = nullptr);

// The fields of a well-formed record, for display.
struct AliasFields {
  std::int16_t vRefNum = 0;
  std::int32_t parID = 0;
  std::string name;
  std::string path;          // absolute
  std::string relativePath;  // from the folder of the file it was made relative to, or empty
  bool minimal = false;
};
std::optional<AliasFields> ParseAliasRecord(const std::uint8_t* data, std::size_t size,
                                            OSErr* error = nullptr);

}  // namespace lumora::platform::aliases
