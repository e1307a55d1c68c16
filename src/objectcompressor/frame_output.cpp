/*
 * Writes bytes and frames at given offsets through a data handler, and adds media samples that
 * point to data already written. The caller chooses the offsets and passes the same ones to both
 * steps.
 */
#include "objectcompressor/frame_output.h"

#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "objectcompressor/component_request.h"

namespace vrx::objectcompressor {

using lumora::ToWord;

lumora::ComponentResult WriteBytes(lumora::DataHandler handler, const void* data,
                                   std::int64_t offset, std::int32_t count) {
  const lumora::ComponentResult result =
      CallRequest(handler, lumora::kDataHandlerWriteData64Select,
                  {ToWord(data), ToWord(offset), ToWord(count), ToWord(lumora::Boolean{1})});
  // The 32-bit request is tried only when the offset fits it. At 0x100000000 the shift gives 1, so
  // the 64-bit error is returned and the offset is not cut down to 0.
  if (result == 0 || (std::uint64_t(offset) >> 32) != 0) return result;
  return CallRequest(handler, lumora::kDataHandlerWriteData32Select,
                     {ToWord(data), ToWord(std::uint32_t(offset)), ToWord(count)});
}

lumora::ComponentResult WriteFrameBuffer(lumora::DataHandler handler, lumora::Handle frame,
                                         std::int64_t offset) {
  if (!frame) return lumora::kNilHandleErr;
  // Held until the write returns, because *frame must not move while the handler reads from it.
  const HandleLockGuard lock(frame);
  const lumora::BlockSize size = host::GetHandleBlockSize(frame);
  if (size < 0 || size > INT32_MAX) return lumora::kParamErr;
  return WriteBytes(handler, *frame, offset, std::int32_t(size));
}

lumora::ComponentResult AddSampleReference(lumora::Media media, std::int64_t offset,
                                           std::int32_t size, lumora::TimeValue duration,
                                           lumora::Handle description, std::int16_t flags) {
  // A negative size would turn into a huge unsigned one in the record.
  if (size < 0) return lumora::kParamErr;
  const lumora::SampleReferenceRecord record{offset, std::uint32_t(size), duration, 1, flags};
  return host::AddSampleReferenceRecords(media, description, 1, &record, nullptr);
}

}  // namespace vrx::objectcompressor
