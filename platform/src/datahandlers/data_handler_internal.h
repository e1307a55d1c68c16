// What other families of the platform (the movie writer behind
// StoreMovieWithHandler) use of a data handler instance without going
// through component calls. Each answers kCantOpenHandlerErr for an instance
// that is not one of our data handlers.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::platform::datahandlers {

// True when the instance is one of the platform's data handlers.
bool IsDataHandler(DataHandler handler);

// The path of the file the handler's data reference names
// (kInvalidDataRefErr when no reference is set).
OSErr TargetPath(DataHandler handler, std::string* path);

// The alias record of the handler's data reference.
OSErr DataReferenceRecord(DataHandler handler, std::vector<std::uint8_t>* record);

// The descriptor open for writing (kFileNotOpenErr when the data is not open
// for writing). It stays the handler's: do not close it.
OSErr WriteDescriptor(DataHandler handler, int* fd);

// The current size of the data in bytes.
OSErr DataSize(DataHandler handler, std::int64_t* size);

// Writes the bytes at a 64-bit offset through the handler (open for
// writing), honouring the write fault hook.
OSErr WriteBytesAt(DataHandler handler, const void* data, std::size_t size, std::int64_t offset);

}  // namespace lumora::platform::datahandlers
