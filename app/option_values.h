// Values of command-line options shared by the export commands.
#pragma once

#include <lumora/types.h>

#include <optional>
#include <string>

namespace app {

// A codec type of one to four characters, padded with spaces ("png" is 'png ').
std::optional<lumora::OSType> ParseCodecType(const std::string& text);

// A decimal (or 0x hexadecimal) integer within [low, high], the whole text.
std::optional<long> ParseInteger(const std::string& text, long low, long high);

}  // namespace app
