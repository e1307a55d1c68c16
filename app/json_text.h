// Text for vrexport's output: JSON strings and four-character codes.
#pragma once

#include <lumora/types.h>

#include <string>

namespace app {

// A JSON string literal (quotes included) for UTF-8 text.
std::string JsonString(const std::string& text);

// The four characters of a code, bytes above 0x7F read as Latin-1 (so that
// '\xA9nam' shows as "©nam"), control bytes as '?'.
std::string FourCharText(lumora::OSType code);

}  // namespace app
