// The preview compression as the Flattener's settings dialog shows and edits
// it: the text of its description item and the standard image compression
// component's still-image dialog run on the dialog's working copy.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "flattener/flattener_globals.h"

namespace vrx::flattener {

// The description (length-prefixed, 256 bytes of room): the compression
// component's own text when it gives one, else BuildCompressionText.
void DescribeCompression(const SpatialCompressionSettings& settings, std::uint8_t* text);

// "<codec name> <quality name> (<percentage>)": the codec's name from the
// installed codec list (else its code in single quotes), the quality name
// from the current resource files' string list -19550.
void BuildCompressionText(const SpatialCompressionSettings& settings, std::uint8_t* text);

// The bytes of a text handle as a length-prefixed string of at most 255
// bytes.
void TextHandleToPascal(lumora::Handle handle, std::uint8_t* text);

// Runs the still-image compression dialog on `settings`; they change only
// when the user confirms it. -8961 when the component cannot be opened.
lumora::ComponentResult RequestCompressionSettings(SpatialCompressionSettings& settings);

}  // namespace vrx::flattener
