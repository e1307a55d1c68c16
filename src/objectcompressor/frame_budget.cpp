#include "objectcompressor/frame_budget.h"

#include <algorithm>
#include <cmath>

#include "host/host_ops.h"
#include "objectcompressor/block_plan.h"

namespace vrx::objectcompressor {
namespace {

// The movie resource as the platform writes it: its fixed atoms, each
// track's, and what a sample adds to the sample tables: an image sample its
// size, time, chunk, chunk offset and sync entries (each of them refers to
// data of its own), a copied one less, as runs of them share a chunk.
constexpr std::int64_t kMovieResourceBase = 700;
constexpr std::int64_t kPerTrack = 150;
constexpr std::int64_t kPerImageSample = 19;
constexpr std::int64_t kPerCopiedSample = 6;
constexpr std::int64_t kHeaderBytes = 16;

// The bytes of a media's samples and what they add to the movie resource.
std::int64_t MediaBytes(lumora::Media media) {
  const std::int32_t count = host::CountMediaSamples(media);
  std::int64_t total = kPerCopiedSample * std::max(count, 0);
  for (std::int32_t n = 1; n <= count; ++n) {
    lumora::TimeValue time = 0, duration = 0;
    host::MediaSampleNumberToTime(media, n, &time, &duration);
    if (host::LastMovieError()) break;
    std::int32_t size = 0, descriptionIndex = 0, samples = 0;
    std::int16_t flags = 0;
    if (host::ReadMediaSample(media, nullptr, 0, &size, time, nullptr, nullptr, nullptr,
                              &descriptionIndex, 1, &samples, &flags) != 0)
      break;
    total += std::max(size, 0);
  }
  return total;
}

}  // namespace

std::int64_t OutputOverhead(const ObjectMovieInfo& info, std::int64_t imageSamples) {
  std::int64_t bytes = kHeaderBytes + kMovieResourceBase + kPerImageSample * imageSamples;
  const std::int32_t tracks = host::CountMovieTracks(info.sourceMovie);
  for (std::int32_t i = 1; i <= tracks; ++i) {
    lumora::Track track = host::GetIndexedMovieTrack(info.sourceMovie, i);
    bytes += kPerTrack;
    if (!track || track == info.imageTrack) continue;
    if (lumora::Media media = host::GetTrackMediaOf(track)) bytes += MediaBytes(media);
  }
  return bytes;
}

void FitDataRateToOutput(const ObjectMovieInfo& info, lumora::Fixed frameRate,
                         std::int64_t overhead, lumora::DataRateSettings* rate) {
  if (info.imageTimeScale <= 0 || info.imageDuration <= 0) return;
  if (frameRate == 0 && info.viewDuration > 0) {
    const double ms = double(info.viewDuration) * 1000.0 / info.imageTimeScale;
    rate->frameDuration = std::uint32_t(std::clamp(std::lround(ms), 1L, 60000L));
  }
  if (rate->dataRate == 0) return;
  const double seconds = double(info.imageDuration) / info.imageTimeScale;
  const double output = double(rate->dataRate) * seconds;
  const double frames = std::max(output - double(overhead), output * 0.1);
  rate->dataRate = std::uint32_t(std::max(1.0, std::floor(frames / seconds)));
}

std::int64_t PlannedImageSamples(const BlockPlan& plan) {
  std::int64_t samples = 0;
  for (std::int32_t e = 0; e < plan.entryCount; ++e) {
    std::int32_t count = 0;
    std::int32_t views[kMaxChainLength];
    if (ReferenceChain(e, &plan, &count, views) == 0) samples += count;
  }
  return samples;
}

}  // namespace vrx::objectcompressor
