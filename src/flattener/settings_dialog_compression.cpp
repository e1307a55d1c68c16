/*
 * Describes image compression settings in one line of text and lets the user change them in the
 * compression component's own dialog. DescribeCompression prefers the component's wording and
 * falls back on BuildCompressionText, which joins codec name, quality name and percentage.
 * RequestCompressionSettings hands the current settings to the component and copies the new ones
 * back only after every step has worked. Texts are Pascal strings, a length byte and up to 255
 * bytes, so callers must supply 256 bytes.
 */
#include "flattener/settings_dialog_compression.h"

#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "flattener/standard_compression_instance.h"
#include "host/host_ops.h"

namespace vrx::flattener {
namespace {

using lumora::ComponentResult;

constexpr std::int16_t kQualityNamesId = -19550;
constexpr std::size_t kMaxPascalLength = 255;
constexpr lumora::OSType kRawCodecType = lumora::FourCharCode("raw ");
constexpr std::int16_t kShowAllCodecs = 1;

void ToPascal(const std::string& bytes, std::uint8_t* text) {
  const std::size_t length = std::min(bytes.size(), kMaxPascalLength);
  text[0] = static_cast<std::uint8_t>(length);
  std::memcpy(text + 1, bytes.data(), length);
}

// A buffer left zeroed has length 0 and gives an empty string, so that piece simply drops out of
// the joined text.
std::string FromPascal(const std::uint8_t* text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The name of the codec type followed by a blank, from the installed codec
// list; the code itself in single quotes when the list lacks it.
std::string CodecName(lumora::OSType codecType) {
  std::string name;
  lumora::Ptr block = nullptr;
  if (host::ListInstalledCodecs(&block, kShowAllCodecs) == 0 && block) {
    const auto* list = reinterpret_cast<const lumora::CodecNameList*>(block);
    for (std::int32_t i = 0; i < list->count; ++i) {
      const lumora::CodecNameSpec& entry = list->list[i];
      if (entry.cType != codecType) continue;
      // The length byte is capped at the field's capacity, so a bad entry can't make the copy run
      // past typeName.
      const std::size_t length =
          std::min<std::size_t>(entry.typeName[0], sizeof entry.typeName - 1);
      name.assign(reinterpret_cast<const char*>(entry.typeName + 1), length);
      name += ' ';
      break;
    }
  }
  host::DisposeInstalledCodecList(block);
  if (!name.empty()) return name;
  // The code is taken apart from the high byte down: 0x6A706567 gives 'jpeg' in quotes and a
  // blank. The array has no terminator, hence the explicit size in the return.
  const char code[] = {'\'',
                       static_cast<char>(codecType >> 24),
                       static_cast<char>(codecType >> 16),
                       static_cast<char>(codecType >> 8),
                       static_cast<char>(codecType),
                       '\'',
                       ' '};
  return std::string(code, sizeof code);
}

// Gives a position, counted from 1, in the quality name list. Tests run from the highest down, so
// the first match wins: 0x250 fails at 0x300, passes at 0x200 and gives 4.
std::int16_t QualityNameIndex(std::uint32_t quality) {
  if (quality >= 0x400) return 1;
  if (quality >= 0x3FF) return 2;
  if (quality >= 0x300) return 3;
  if (quality >= 0x200) return 4;
  if (quality > 0) return 5;
  return 6;
}

std::int32_t Percentage(const SpatialCompressionSettings& settings) {
  if (settings.codecType == kRawCodecType) return 100;
  // Adding 0.5 moves the sum to floating point and lifts the top step: 0x3FF gives 1023.5 * 100 /
  // 1024 = 99.95, rounded to 100, while 0x200 gives 50.05, rounded to 50.
  return static_cast<std::int32_t>(std::lround((settings.spatialQuality + 0.5) * 100 / 1024));
}

}  // namespace

void TextHandleToPascal(lumora::Handle handle, std::uint8_t* text) {
  const auto size = static_cast<std::size_t>(
      std::max<lumora::BlockSize>(0, handle ? host::GetHandleBlockSize(handle) : 0));
  // The whole text when it fits; a longer one is cut at 255 bytes instead
  // of taking the low byte of its size as its length.
  const std::size_t length = std::min(size, kMaxPascalLength);
  text[0] = static_cast<std::uint8_t>(length);
  if (length) std::memcpy(text + 1, *handle, length);
}

void BuildCompressionText(const SpatialCompressionSettings& settings, std::uint8_t* text) {
  std::uint8_t quality[256] = {0};
  host::GetIndexedString(quality, kQualityNamesId, QualityNameIndex(settings.spatialQuality));
  std::uint8_t percentage[16] = {0};
  host::NumberToPascalString(Percentage(settings), percentage);
  ToPascal(
      CodecName(settings.codecType) + FromPascal(quality) + " (" + FromPascal(percentage) + ")",
      text);
}

void DescribeCompression(const SpatialCompressionSettings& settings, std::uint8_t* text) {
  {
    StandardCompressionInstance component;
    lumora::Handle handle = nullptr;
    // Starting from an error means that a component that is absent or refuses the settings leads
    // to the fallback text.
    ComponentResult result = lumora::kNoCodecErr;
    if (component && component.SetSpatial(settings) == 0)
      result = component.GetSettingsText(&handle);
    // A positive result may still come with a handle, so it is disposed of here as well, but only
    // the text of a 0 result is used.
    if (result >= 0 && handle) {
      std::uint8_t own[256] = {0};
      TextHandleToPascal(handle, own);
      host::DisposeHandleBlock(handle);
      if (result == 0) {
        std::memcpy(text, own, std::size_t(own[0]) + 1);
        return;
      }
    }
  }
  BuildCompressionText(settings, text);
}

ComponentResult RequestCompressionSettings(SpatialCompressionSettings& settings) {
  StandardCompressionInstance component;
  if (!component) return lumora::kNoCodecErr;
  // The dialog runs even when the component refuses these settings: it is
  // where they can be put right.
  component.SetSpatial(settings);
  const ComponentResult answer = component.RequestImageSettings();
  // A negative answer or 1 goes back to the caller with the settings untouched.
  if (answer < 0 || answer == 1) return answer;
  // The new values are fetched into a copy, so a failing GetSpatial can't leave the caller's
  // settings half changed.
  SpatialCompressionSettings chosen = settings;
  if (ComponentResult result = component.GetSpatial(&chosen)) return result;
  settings = chosen;
  return lumora::kNoErr;
}

}  // namespace vrx::flattener
