// File names are UTF-8; the dialogs' texts are in the platform's 8-bit Roman
// set. These convert names for showing them in the chooser dialog and for
// reading what was typed there.
#pragma once

#include <string>

namespace lumora::platform::chooser {

// Characters the Roman set lacks, and bytes that are no UTF-8, become '?'.
std::string RomanFromUtf8(const std::string& utf8);
std::string Utf8FromRoman(const std::string& roman);

}  // namespace lumora::platform::chooser
