// Instance storage of the Object Compressor: one zero-filled block per open
// instance, with the analysis of the source movie and the block plan of the
// current export.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::objectcompressor {

struct VideoSource;

// The 'obji' record of an object track's first sample, big-endian as stored.
struct ObjectSampleRecord {
  std::uint8_t bytes[88];
};

struct ObjectMovieInfo {
  lumora::Boolean analysed;  // 1 once the analysis succeeded for sourceMovie
  lumora::Movie sourceMovie;
  float sourceDataSize;  // thousands of bytes of media data
  lumora::Track objectTrack;
  lumora::Media objectMedia;
  ObjectSampleRecord objectSample;
  lumora::Track imageTrack;
  lumora::Media imageMedia;
  std::int32_t imageTimeScale;
  std::int32_t imageDuration;
  std::int32_t viewCount;
  std::int32_t viewDuration;
  lumora::Track hotspotTrack;
};

struct BlockPlan {
  std::int32_t entryCount;
  std::int32_t viewCount;
  std::int32_t* entries;      // entryCount pairs (view, reference view)
  std::int32_t* viewEntry;    // per view, the index of its entry, -1 until filled
  std::int32_t* dataSize;     // per entry, bytes stored, -1 = not stored yet
  std::int64_t* dataOffset;   // per entry, position in the output data
  std::int16_t* sampleFlags;  // per entry, 0 = key frame
};

struct ObjectCompressorGlobals {
  lumora::ComponentInstance self;
  lumora::ProcAddress progressProc;
  lumora::Word progressRefCon;
  lumora::ComponentInstance sourceExporter;  // the host's own movie exporter
  VideoSource* sources;                      // newest first
  std::int32_t sourceCount;
  lumora::Handle compressionState;        // saved state of the compression component
  lumora::Handle dialogCompressionState;  // working copy while the dialog runs
  std::int32_t blockEdge;                 // 1, 3, 5 or 7
  float targetSize;                       // KBytes, below 0.001 = none chosen
  std::int32_t blockIndex;                // (blockEdge + 1) / 2
  lumora::Fixed frameRate;                // 0 = unknown
  ObjectMovieInfo movieInfo;
  BlockPlan plan;
  lumora::Boolean appearanceAvailable;
};

}  // namespace vrx::objectcompressor
