/*
 * Blurs an image in place by drawing it into a smaller offscreen image and then drawing that back
 * over the original, so fine detail is lost on the way. BeginHalfScaleBlur allocates the smaller
 * image and sets up one decompression sequence for each direction, ApplyHalfScaleBlur runs the two
 * in order, and EndHalfScaleBlur releases them. All three share the HalfScaleBlur scratch, which
 * must pass through Begin successfully before Apply.
 */
#include "flattener/half_scale_blur.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cmath>
#include <cstring>

#include "host/host_ops.h"

namespace vrx::flattener {
namespace {

constexpr std::uint32_t kAccuracy = 0x3FF;

// Copies the field out of the handle's raw bytes, which avoids relying on their alignment.
std::uint32_t DataSizeOf(lumora::Handle description) {
  std::int32_t size = 0;
  std::memcpy(&size, *description + offsetof(lumora::ImageDescription, dataSize), sizeof size);
  return std::uint32_t(size);
}

// A description of the image's own pixels and a sequence drawing them into
// the destination, mapped from one bounds onto the other.
lumora::OSErr BeginResample(lumora::GWorldPtr from, lumora::GWorldPtr to,
                            lumora::Handle& description, lumora::Word& sequence) {
  // The results go straight into the caller's scratch, so whatever was made before an error can
  // still be released from there.
  description = host::NewHandleBlock(lumora::BlockSize(lumora::kImageDescriptionSize));
  if (!description) {
    const lumora::OSErr last = host::LastMemoryError();
    return last != 0 ? last : lumora::kMemFullErr;
  }
  lumora::PixMapHandle fromPixels = host::GetOffscreenPixelMap(from);
  lumora::PixMapHandle toPixels = host::GetOffscreenPixelMap(to);
  if (lumora::OSErr err = host::DescribePixelMapImage(fromPixels, description)) return err;
  lumora::MatrixRecord matrix{};
  const lumora::Rect fromBounds = (*fromPixels)->bounds;
  const lumora::Rect toBounds = (*toPixels)->bounds;
  // Mapping bounds of 400 by 300 onto 200 by 150 halves both axes; the opposite sequence, with the
  // images exchanged, doubles them.
  if (lumora::OSErr err = host::MapRectangleMatrix(&fromBounds, &toBounds, &matrix)) return err;
  return host::BeginDecompressionSequence(&sequence, description, to, nullptr, &matrix,
                                          lumora::kSrcCopyMode, nullptr, 0, kAccuracy, nullptr);
}

lumora::OSErr RunSequence(lumora::GWorldPtr image, lumora::Handle description,
                          lumora::Word sequence) {
  lumora::PixMapHandle pixels = host::GetOffscreenPixelMap(image);
  // The pixels stay locked while the sequence reads through their base address, and are unlocked
  // whether or not the draw succeeds.
  host::LockOffscreenPixels(pixels);
  const lumora::OSErr err = host::DecompressSequenceFrameData(
      sequence, host::GetPixelMapBase(pixels), std::int32_t(DataSizeOf(description)), 0);
  host::UnlockOffscreenPixels(pixels);
  return err;
}

}  // namespace

lumora::OSErr NewOffscreenWithFallback(lumora::GWorldPtr* image, std::int16_t depth,
                                       const lumora::Rect& bounds, lumora::CTabHandle colours,
                                       lumora::GDHandle device) {
  lumora::OSErr err =
      host::NewOffscreenImage(image, depth, &bounds, colours, device, lumora::kOffscreenUseTempMem);
  // The error of the first attempt is dropped; the caller sees only that of the second.
  if (err != 0) err = host::NewOffscreenImage(image, depth, &bounds, colours, device, 0);
  return err;
}

lumora::OSErr BeginHalfScaleBlur(lumora::GWorldPtr source, HalfScaleBlur& scratch, double scale) {
  scratch = HalfScaleBlur{};
  scratch.source = source;
  lumora::PixMapHandle pixels = host::GetOffscreenPixelMap(source);
  const lumora::Rect bounds = (*pixels)->bounds;
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  // Height comes first because a Rect lists top, left, bottom, right. Adding 0.5 before the floor
  // rounds halves up: at scale 0.5 a width of 321 gives 161 and a height of 240 gives 120.
  const lumora::Rect reducedBounds{0, 0, std::int16_t(std::floor(height * scale + 0.5)),
                                   std::int16_t(std::floor(width * scale + 0.5))};
  lumora::OSErr err = NewOffscreenWithFallback(&scratch.reduced, (*pixels)->pixelSize,
                                               reducedBounds, nullptr, nullptr);
  if (err == 0)
    err = BeginResample(source, scratch.reduced, scratch.sourceDescription, scratch.reduceSequence);
  if (err == 0)
    err =
        BeginResample(scratch.reduced, source, scratch.reducedDescription, scratch.enlargeSequence);
  // Releases whatever the completed steps created and leaves the scratch empty.
  if (err != 0) EndHalfScaleBlur(scratch);
  return err;
}

lumora::OSErr ApplyHalfScaleBlur(HalfScaleBlur& scratch) {
  const lumora::OSErr reduce =
      RunSequence(scratch.source, scratch.sourceDescription, scratch.reduceSequence);
  // Runs even if the reduction failed. The combined value is 0 only when both passes succeed; if
  // both fail it may match neither code, as -50 and -108 combine to -34.
  const lumora::OSErr enlarge =
      RunSequence(scratch.reduced, scratch.reducedDescription, scratch.enlargeSequence);
  return lumora::OSErr(reduce | enlarge);
}

void EndHalfScaleBlur(HalfScaleBlur& scratch) {
  // The sequences first: they draw into the images.
  host::EndDecompressionSequence(scratch.reduceSequence);
  host::EndDecompressionSequence(scratch.enlargeSequence);
  // The source image is not disposed of here, since it belongs to the caller.
  if (scratch.reduced) host::DisposeOffscreen(scratch.reduced);
  if (scratch.sourceDescription) host::DisposeHandleBlock(scratch.sourceDescription);
  if (scratch.reducedDescription) host::DisposeHandleBlock(scratch.reducedDescription);
  // Forgets the released handles, so a repeated call does not dispose of them twice.
  scratch = HalfScaleBlur{};
}

}  // namespace vrx::flattener
