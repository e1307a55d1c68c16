// Frame bytes written to the output data handler, and the sample references
// that point the image track at them.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::objectcompressor {

// WriteData64; when that fails and the offset fits in 32 bits, WriteData32.
lumora::ComponentResult WriteBytes(lumora::DataHandler handler, const void* data,
                                   std::int64_t offset, std::int32_t count);

// The whole handle at the offset, the handle locked while it is written.
lumora::ComponentResult WriteFrameBuffer(lumora::DataHandler handler, lumora::Handle frame,
                                         std::int64_t offset);

// One sample of `size` bytes at `offset` of the media's data reference.
lumora::ComponentResult AddSampleReference(lumora::Media media, std::int64_t offset,
                                           std::int32_t size, lumora::TimeValue duration,
                                           lumora::Handle description, std::int16_t flags);

}  // namespace vrx::objectcompressor
