// The Object Compressor's settings dialog "Orvi Object Compression
// Settings": block size, target size in KBytes and the standard image
// compression settings, whose data rate is the target size spread over the
// duration of the object movie's image media.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string_view>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

// The dialog's resources ('DLOG' and 'DITL') and its items.
inline constexpr std::int16_t kSettingsDialogId = -19570;
inline constexpr std::int16_t kOkItem = 1;
inline constexpr std::int16_t kCancelItem = 2;
inline constexpr std::int16_t kCompressionItem = 3;  // "Compression…"
inline constexpr std::int16_t kBlockSizeItem = 4;    // pop-up: menu item n = block edge 2n - 1
inline constexpr std::int16_t kSummaryItem = 5;      // user item: the compression settings as text
inline constexpr std::int16_t kTargetSizeItem = 6;   // edit text: KBytes, three decimals

// Bytes per second that spread `targetSize` KBytes (1 KByte = 1000 bytes)
// over `duration` units of `timeScale`, truncated toward zero. 0 when the
// time scale or duration is not positive or the size is not; at most
// 0xFFFFFFFF.
std::uint32_t DataRateFromTargetSize(float targetSize, std::int32_t timeScale,
                                     std::int32_t duration);
// The KBytes that `dataRate` bytes per second give over the duration; 0
// when the time scale or duration is not positive.
float TargetSizeFromDataRate(std::uint32_t dataRate, std::int32_t timeScale, std::int32_t duration);

// The target size as item 6 shows it ("%.3f"), as a length-prefixed string
// of at most 255 characters.
void FormatTargetSize(float targetSize, std::uint8_t text[256]);

// Item 6's text read as a target size: invalid (value 0) when it holds a
// '-' anywhere but first or more than one '.'; otherwise the decimal number
// it starts with (blanks, sign, digits, fraction, exponent; 0 for none),
// kept within the range of a float.
struct TargetSizeText {
  bool valid = false;
  float value = 0;
};
TargetSizeText ParseTargetSizeText(std::string_view text);

// RunSettingsDialog: shows the dialog for `movie` (analysed first unless
// the analysis held is of this movie) and keeps the choices on OK;
// *cancelled = 1 on Cancel, and on a run without events (the dialog
// manager then answers Cancel). The result is 0 either way.
lumora::ComponentResult RunObjectCompressorSettingsDialog(ObjectCompressorGlobals* storage,
                                                          lumora::Movie movie,
                                                          lumora::Track onlyThisTrack,
                                                          lumora::Boolean* cancelled);

}  // namespace vrx::objectcompressor
