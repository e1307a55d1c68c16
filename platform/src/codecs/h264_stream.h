// H.264 byte streams: libx264 writes start-code (Annex B) units; movie files
// and our 'avc1' decoder take 4-byte length prefixes and an 'avcC' record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lumora::platform::codecs {

bool IsAnnexB(std::span<const std::uint8_t> bytes);
void AnnexBToLengthPrefixed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* out);
// The 'avcC' payload for the parameter sets in Annex B extra data; false when
// there is no sequence or picture parameter set.
bool MakeAvcConfiguration(std::span<const std::uint8_t> annexB, std::vector<std::uint8_t>* out);

}  // namespace lumora::platform::codecs
