// A video source of the Object Compressor: the frame source procedures the
// host's movie exporter made for a movie, and the per-frame machinery behind
// them. Each view the block plan visits is fetched, decompressed into a
// 32-bit offscreen of the output size and compressed again through the
// standard image compression component, whose sequence restarts at every
// chain's key. Codec type 0 passes the source's frames through unchanged.
#pragma once

#include <lumora/image_compression.h>
#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstdint>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

using lumora::ComponentResult;

// One record per AddSource, zero-filled, chained newest first.
struct VideoSource {
  lumora::OSType trackType;  // always 'vide'
  std::int32_t trackId;
  lumora::ProcAddress propertyProc;
  lumora::ProcAddress dataProc;
  lumora::Word refCon;
  lumora::TimeScale timeScale;
  std::int32_t currentView;  // the view being fetched
  lumora::Fixed width;       // output frame size; 0 = from the first frame
  lumora::Fixed height;
  lumora::Handle frameData;          // the current frame, compressed or as delivered
  std::int16_t sampleFlags;          // the current frame's: bit 0 = not a sync sample
  std::uint32_t descriptionSeed;     // of the last source description seen; 0 after reset
  lumora::Handle sourceDescription;  // copy of the source's current description
  lumora::Movie movie;               // the output movie (made by the export driver)
  lumora::Track track;               // the output image track and media (made on the first frame)
  lumora::Media media;
  lumora::Handle sampleDescription;      // the description of the current frame (not owned)
  lumora::ComponentInstance compressor;  // holds the open compression sequence
  lumora::ImageDescriptionHandle compressedDescription;  // the compressor's
  lumora::Word decompressor;
  lumora::Word transcoder;  // only for the codec type 'raw '
  lumora::ImageDescriptionHandle transcodedDescription;
  lumora::GWorldPtr offscreen;
  lumora::SpatialSettings spatial;  // codec type 0 = pass through
  lumora::TemporalSettings temporal;
  lumora::DataRateSettings dataRate;  // data rate 0 = none
  lumora::Handle codecSettings;       // 'cdec'
  VideoSource* next;
};

// Ends the sequences and disposes the offscreen and the description copies;
// every field is cleared after its release.
void ReleaseCodecObjects(VideoSource* source);

// For every source: the frame buffer and codec objects released, the seed,
// current view, output movie, track and media cleared.
void ResetAllSources(ObjectCompressorGlobals* storage);

// Releases everything a source holds, its codec settings included, and frees
// every record (for CloseInstance).
void FreeAllSources(ObjectCompressorGlobals* storage);

// Gives the saved compression settings to the host's movie exporter, so that
// its property procedure reports them. Nothing is reported back.
void HandSettingsToSourceExporter(ObjectCompressorGlobals* storage);

// Size and compression settings of the source, from the saved state and the
// property procedure.
ComponentResult QuerySourceProperties(ObjectCompressorGlobals* storage, VideoSource* source);

// Fetches source->currentView into the offscreen (or frameData when passing
// through). The time asked for is currentView x timeScale / frame rate; with
// no frame rate, currentView x viewDuration (source time scale). -39 when the
// source has no more data.
ComponentResult FetchCurrentView(VideoSource* source, lumora::TimeValue viewDuration);

// Compresses the fetched frame into frameData; `restart` begins a new
// compression sequence first, so that the frame becomes a key frame.
ComponentResult CompressCurrentFrame(bool restart, VideoSource* source);

}  // namespace vrx::objectcompressor
