// Image compression records and the requests of the standard image
// compression component (type 'scdi', subtype 'imag'), shared by the platform
// and the plug-in so that both speak the same layouts and parameter orders.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

namespace lumora {

// The 86-byte image description. In memory every field is in host order (the
// movie family converts to and from the big-endian file form); the data size
// is the u32 at byte 44. Extra data for the decoder ('avcC', 'esds', 'SMI ',
// ...) follows the 86 bytes as atoms in their file form (big-endian size and
// type, then the payload), and idSize counts them.
#pragma pack(push, 2)
struct ImageDescription {
  std::int32_t idSize;  // whole description, extensions included
  OSType cType;         // codec type
  std::int32_t resvd1;
  std::int16_t resvd2;
  std::int16_t dataRefIndex;
  std::int16_t version;
  std::int16_t revisionLevel;
  OSType vendor;
  std::uint32_t temporalQuality;
  std::uint32_t spatialQuality;
  std::int16_t width;
  std::int16_t height;
  Fixed hRes;
  Fixed vRes;
  std::int32_t dataSize;  // bytes of one compressed image
  std::int16_t frameCount;
  std::uint8_t name[32];  // length byte, then the codec type's name
  std::int16_t depth;
  std::int16_t clutID;  // -1: no colour table of its own
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86, "image descriptions are 86 bytes");
static_assert(offsetof(ImageDescription, dataSize) == 44, "the data size is at byte 44");
inline constexpr std::size_t kImageDescriptionSize = 86;

// Transfer modes that the decompressors draw with. Both copy the pixels; the
// dithering mode exists for callers that ask for it, and 32-bit destinations
// need no dithering.
inline constexpr std::int16_t kSrcCopyMode = 0;
inline constexpr std::int16_t kDitherCopyMode = 0x40;

// One entry of the list ListInstalledCodecs gives out (a pointer block that
// starts with CodecNameList). typeName is a length-prefixed string.
struct CodecNameSpec {
  Word codec;  // identifier of the codec, never 0
  OSType cType;
  std::uint8_t typeName[64];
  std::uint32_t flags;  // kCodecCanDecompress | kCodecCanCompress
};
struct CodecNameList {
  std::int32_t count;
  CodecNameSpec list[1];
};
inline constexpr std::uint32_t kCodecCanDecompress = 1u << 0;
inline constexpr std::uint32_t kCodecCanCompress = 1u << 1;

// Flag of CompressImageSequenceFrame and of CompressSequenceFrame's not-sync
// output: the frame depends on the frame before it.
inline constexpr std::int16_t kFrameNotSync = 1;

// ---------------------------------------------------------------------------
// The standard image compression component ('scdi', 'imag').

inline constexpr OSType kStandardCompressionType = FourCharCode("scdi");
inline constexpr OSType kStandardCompressionSubType = FourCharCode("imag");

// Info types of SetCompressionInfo and GetCompressionInfo.
inline constexpr OSType kPreferenceFlagsInfo = FourCharCode("pref");  // std::uint32_t
inline constexpr OSType kSettingsStateInfo = FourCharCode("ssta");    // Handle (get: new, caller's)
inline constexpr OSType kSpatialSettingsInfo = FourCharCode("sptl");  // SpatialSettings
inline constexpr OSType kTemporalSettingsInfo = FourCharCode("tprl");  // TemporalSettings
inline constexpr OSType kDataRateSettingsInfo = FourCharCode("drat");  // DataRateSettings
inline constexpr OSType kCodecSettingsInfo = FourCharCode("cdec");  // Handle (get: new, caller's)

// The root atom of the settings container.
inline constexpr OSType kCompressionSettingsAtom = FourCharCode("vide");

#pragma pack(push, 2)
// Spatial settings, 14 bytes. codec is an identifier, not an address: 0 asks
// for any codec of the type (the platform has one codec per type).
struct SpatialSettings {
  OSType codecType;
  std::uint32_t codec;
  std::int16_t depth;            // 0 = the codec's default
  std::uint32_t spatialQuality;  // 0 .. 0x400
};
// Temporal settings, 12 bytes. A temporal quality of 0 turns temporal
// compression off (every frame a key frame); a frame rate of 0 keeps the
// source's; a key frame rate of 0 leaves key frames to the codec.
struct TemporalSettings {
  std::uint32_t temporalQuality;
  Fixed frameRate;
  std::int32_t keyFrameRate;
};
// Data rate settings, 16 bytes: bytes per second (0 = none) and the duration
// of one frame in milliseconds; the minimum qualities bound how far the rate
// control may lower the quality.
struct DataRateSettings {
  std::uint32_t dataRate;
  std::uint32_t frameDuration;
  std::uint32_t minSpatialQuality;
  std::uint32_t minTemporalQuality;
};
#pragma pack(pop)
static_assert(sizeof(SpatialSettings) == 14);
static_assert(sizeof(TemporalSettings) == 12);
static_assert(sizeof(DataRateSettings) == 16);

// Request selectors. The instance is the call's target; the parameters below
// follow in this order as words. Results are 0 or an error code unless said.
//
//   GetCompressionInfo(OSType infoType, void* out)
//   SetCompressionInfo(OSType infoType, const void* value)
//       for 'ssta' and 'cdec' the value is a pointer to a Handle (copied; a
//       null 'cdec' handle clears the codec settings)
//   GetCompressionSettingsContainer(AtomContainer* out): new, the caller's
//   SetCompressionSettingsFromContainer(AtomContainer settings)
//   ChooseDefaultSettings(PixMapHandle image or null, std::int16_t motion)
//   SetTestImagePicture(PicHandle picture, const Rect* rect or null, std::int16_t flags)
//   RunCompressionDialog(): 0 confirmed, kUserCanceledErr cancelled, or an error
//   RequestImageSettings(): 0 confirmed, 1 cancelled, negative on error
//   GetCompressionSettingsText(Handle* out): a new handle with the text (no
//       length byte, no terminator), the caller's
//   BeginCompressionSequence(PixMapHandle source, const Rect* rect or null,
//       ImageDescriptionHandle* out): the description stays the instance's
//   CompressSequenceFrame(PixMapHandle source, const Rect* rect or null,
//       Handle* data, std::int32_t* dataSize, std::int16_t* notSync): the data
//       handle stays the instance's and is reused by the next frame
//   EndCompressionSequence()
inline constexpr std::int16_t kGetCompressionInfoSelect = 0x01;
inline constexpr std::int16_t kSetCompressionInfoSelect = 0x02;
inline constexpr std::int16_t kGetCompressionSettingsContainerSelect = 0x03;
inline constexpr std::int16_t kSetCompressionSettingsFromContainerSelect = 0x04;
inline constexpr std::int16_t kChooseDefaultSettingsSelect = 0x05;
inline constexpr std::int16_t kSetTestImagePictureSelect = 0x06;
inline constexpr std::int16_t kRunCompressionDialogSelect = 0x07;
inline constexpr std::int16_t kRequestImageSettingsSelect = 0x08;
inline constexpr std::int16_t kGetCompressionSettingsTextSelect = 0x09;
inline constexpr std::int16_t kBeginCompressionSequenceSelect = 0x0A;
inline constexpr std::int16_t kCompressSequenceFrameSelect = 0x0B;
inline constexpr std::int16_t kEndCompressionSequenceSelect = 0x0C;

// Answers of SetScriptedCompressionDialogAnswer.
inline constexpr std::int32_t kScriptedDialogNone = 0;     // no script: ask a terminal or fail
inline constexpr std::int32_t kScriptedDialogConfirm = 1;  // confirmed (with the given settings)
inline constexpr std::int32_t kScriptedDialogCancel = 2;   // cancelled

}  // namespace lumora
