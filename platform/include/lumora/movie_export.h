// The host's own movie exporter (type 'spit', subtype 'MooV', manufacturer
// 'crvt') and the frame source procedures it makes for a movie's video, shared
// by the platform and the plug-in so that both call them identically.
//
// A component that compresses frames itself asks the exporter for a pair of
// procedures over a movie: a property procedure that answers the output size
// and the compression settings the exporter was given with SetSettings, and a
// data procedure that delivers the compressed video frame shown at a time.
#pragma once

#include <lumora/component_call.h>
#include <lumora/types.h>

#include <cstdint>

namespace lumora {

inline constexpr OSType kMovieExportComponentType = FourCharCode("spit");
inline constexpr OSType kMovieExportComponentSubType = FourCharCode("MooV");
inline constexpr OSType kHostMovieExporterManufacturer = FourCharCode("crvt");

// Component flags of movie exporters: it can export from procedures, and it
// must be told the source media type. The host exporter carries both, so
// FindComponentMatching with flags and mask kHostMovieExporterFlags finds it.
inline constexpr std::uint32_t kMovieExportFromProceduresFlag = 0x00008000;
inline constexpr std::uint32_t kMovieExportNeedsSourceMediaTypeFlag = 0x00080000;
inline constexpr std::uint32_t kHostMovieExporterFlags =
    kMovieExportFromProceduresFlag | kMovieExportNeedsSourceMediaTypeFlag;

// The string list from which an exporter's GetShortTypeString answers its
// short type name (item kShortTypeNameIndex). The host holds it.
inline constexpr std::int16_t kExportShortTypeStringList = -19174;
inline constexpr std::int16_t kShortTypeNameIndex = 11;

// ---------------------------------------------------------------------------
// Requests. The instance is the call's target; the parameters follow as
// words in this order.
//
//   NewSourceProcs(OSType trackType, TimeScale* outScale, Movie movie,
//                  Track onlyThisTrack or null, TimeValue startTime,
//                  TimeValue duration, ProcAddress* outPropertyProc,
//                  ProcAddress* outDataProc, Word* outRefCon)
//       Procedures over the movie's video from startTime for duration (movie
//       time; the data procedure's times count from startTime). trackType
//       must be 'vide'. Without onlyThisTrack the source is the movie's
//       first enabled video track, or its first video track when none is
//       enabled. outScale receives the source's time scale: the time scale
//       of that track's media, in which the data procedure takes and gives
//       times. -50 for a bad argument, -2010 when the movie has no video
//       track. The procedures live until DisposeSourceProcs or until the
//       exporter instance closes.
//   DisposeSourceProcs(ProcAddress propertyProc, ProcAddress dataProc, Word refCon)
//       Releases the source and everything its procedures handed out.
//   SetSettings(AtomContainer settings)
//       Settings as the standard image compression component writes them
//       (GetCompressionSettingsContainer: a 'vide' atom at the root); -50 for
//       a null container or one without 'vide'. They hold for every source of
//       the instance, also those made earlier.
//   GetSettings(AtomContainer* out)
//       A new container (the caller's) with the settings last given; without
//       any, the standard image compression component's defaults.
inline constexpr std::int16_t kMovieExportNewSourceProcsSelect =
    kMovieExportNewGetDataAndPropertiesProcsSelect;  // 0x100
inline constexpr int kMovieExportNewSourceProcsParams = 9;
inline constexpr std::int16_t kMovieExportDisposeSourceProcsSelect =
    kMovieExportDisposeGetDataAndPropertiesProcsSelect;  // 0x101
inline constexpr int kMovieExportDisposeSourceProcsParams = 3;

// ---------------------------------------------------------------------------
// The property procedure: (refCon, track id, property type, out value) -> 0
// when answered, kSourcePropertyUnavailableErr when refused.
//
//   'wdth', 'hegt'  Fixed: the source track's width and height
//   'sptl'          SpatialSettings      } from the settings given with
//   'tprl'          TemporalSettings     } SetSettings; refused while the
//   'drat'          DataRateSettings     } exporter has none
//   'cdec'          Handle: a new handle (the caller's) with the
//                   codec-specific settings, empty when there are none;
//                   refused while the exporter has no settings
inline constexpr OSType kSourceWidthProperty = FourCharCode("wdth");
inline constexpr OSType kSourceHeightProperty = FourCharCode("hegt");
inline constexpr OSType kSourceSpatialProperty = FourCharCode("sptl");
inline constexpr OSType kSourceTemporalProperty = FourCharCode("tprl");
inline constexpr OSType kSourceDataRateProperty = FourCharCode("drat");
inline constexpr OSType kSourceCodecSettingsProperty = FourCharCode("cdec");

using MovieExportGetPropertyProc = OSErr (*)(Word refCon, std::int32_t trackId, OSType propertyType,
                                             void* propertyValue);

// The record the data procedure fills ("get movie data parameters"). The
// caller sets recordSize = sizeof(MovieExportGetDataParams) (the fields of the
// original 56-byte record, widened where they hold a pointer), sourceTimeScale,
// requestedTime and requestedSampleCount (0 counts as 1), and zeroes the rest.
// The data procedure answers one sample: the compressed frame shown at the
// requested time, in the form its description names. A difference frame,
// which cannot be decoded alone, is delivered as the uncompressed 'raw '
// image it shows, so every delivered frame decodes by itself.
struct MovieExportGetDataParams {
  std::int32_t recordSize;
  std::int32_t trackId;
  TimeScale sourceTimeScale;
  TimeValue requestedTime;       // source time scale, from the source's start
  TimeValue actualTime;          // out: where the delivered sample starts
  Ptr dataPtr;                   // out: the frame's bytes, the source's until its next call
  std::int32_t dataSize;         // out
  SampleDescriptionHandle desc;  // out: its image description (data size = dataSize), the source's
  OSType descType;               // out: 'vide'
  std::int32_t descSeed;         // out: changes whenever the description does; never 0
  std::int32_t requestedSampleCount;
  std::int32_t actualSampleCount;  // out: 1
  TimeValue durationPerSample;     // out: source time scale
  std::int32_t sampleFlags;        // out: low 16 bits, bit 0 = not a sync sample
};

// The data procedure: (refCon, record) -> 0, kEOFErr (-39) past the end of
// the source, -50 for a bad record, or the error of reading the movie.
using MovieExportGetDataProc = OSErr (*)(Word refCon, MovieExportGetDataParams* params);

// Calls through procedure addresses as they cross the ABI.
inline OSErr CallSourcePropertyProc(ProcAddress proc, Word refCon, std::int32_t trackId,
                                    OSType propertyType, void* propertyValue) {
  return reinterpret_cast<MovieExportGetPropertyProc>(proc)(refCon, trackId, propertyType,
                                                            propertyValue);
}
inline OSErr CallSourceDataProc(ProcAddress proc, Word refCon, MovieExportGetDataParams* params) {
  return reinterpret_cast<MovieExportGetDataProc>(proc)(refCon, params);
}

}  // namespace lumora
