// What the movie family needs from the files and aliases families: the path
// a FileSpec names, FileSpecs for paths, alias records and their targets,
// and the open file behind a data fork reference.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "movies/model.h"

namespace lumora::platform::movies {

OSErr PathForSpec(const FileSpec& spec, std::string* path);
std::optional<FileSpec> SpecForFilePath(const std::string& path);
OSErr AliasTargetPath(const Bytes& alias, std::string* path);
// Empty when the path cannot be named by a FileSpec.
Bytes AliasRecordForPath(const std::string& path);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// Runs `use` with the descriptor, path and mark of an open data fork
// reference; kFileNotOpenErr or kBadFileRefErr when it is not open.
OSErr WithDataForkRef(std::int16_t ref,
                      const std::function<OSErr(int fd, const std::string& path, bool canWrite,
                                                std::int64_t& mark)>& use);

// The file a data handler instance is bound to (for storing a movie after
// the media it wrote).
OSErr DataHandlerFilePath(DataHandler handler, std::string* path);

}  // namespace lumora::platform::movies
