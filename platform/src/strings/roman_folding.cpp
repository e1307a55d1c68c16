#include "strings/roman_folding.h"

#include <array>

namespace lumora::platform::strings {
namespace {

struct Pair {
  std::uint8_t from;
  std::uint8_t to;
};

// Upper-case letters above 0x7F and their lower-case forms.
constexpr Pair kUpperToLower[] = {
    {0x80, 0x8A}, {0x81, 0x8C}, {0x82, 0x8D}, {0x83, 0x8E}, {0x84, 0x96}, {0x85, 0x9A},
    {0x86, 0x9F}, {0xAE, 0xBE}, {0xAF, 0xBF}, {0xCB, 0x88}, {0xCC, 0x8B}, {0xCD, 0x9B},
    {0xCE, 0xCF}, {0xD9, 0xD8}, {0xE5, 0x89}, {0xE6, 0x90}, {0xE7, 0x87}, {0xE8, 0x91},
    {0xE9, 0x8F}, {0xEA, 0x92}, {0xEB, 0x94}, {0xEC, 0x95}, {0xED, 0x93}, {0xEE, 0x97},
    {0xEF, 0x99}, {0xF1, 0x98}, {0xF2, 0x9C}, {0xF3, 0x9E}, {0xF4, 0x9D},
};

// Accented letters and their base letters.
constexpr Pair kAccentedToBase[] = {
    // Ä Å Ç É Ñ Ö Ü
    {0x80, 'A'},
    {0x81, 'A'},
    {0x82, 'C'},
    {0x83, 'E'},
    {0x84, 'N'},
    {0x85, 'O'},
    {0x86, 'U'},
    // á à â ä ã å ç é è
    {0x87, 'a'},
    {0x88, 'a'},
    {0x89, 'a'},
    {0x8A, 'a'},
    {0x8B, 'a'},
    {0x8C, 'a'},
    {0x8D, 'c'},
    {0x8E, 'e'},
    {0x8F, 'e'},
    // ê ë í ì î ï ñ ó ò ô ö õ ú ù û ü
    {0x90, 'e'},
    {0x91, 'e'},
    {0x92, 'i'},
    {0x93, 'i'},
    {0x94, 'i'},
    {0x95, 'i'},
    {0x96, 'n'},
    {0x97, 'o'},
    {0x98, 'o'},
    {0x99, 'o'},
    {0x9A, 'o'},
    {0x9B, 'o'},
    {0x9C, 'u'},
    {0x9D, 'u'},
    {0x9E, 'u'},
    {0x9F, 'u'},
    // À Ã Õ ÿ Ÿ
    {0xCB, 'A'},
    {0xCC, 'A'},
    {0xCD, 'O'},
    {0xD8, 'y'},
    {0xD9, 'Y'},
    // Â Ê Á Ë È Í Î Ï Ì Ó Ô Ò Ú Û Ù
    {0xE5, 'A'},
    {0xE6, 'E'},
    {0xE7, 'A'},
    {0xE8, 'E'},
    {0xE9, 'E'},
    {0xEA, 'I'},
    {0xEB, 'I'},
    {0xEC, 'I'},
    {0xED, 'I'},
    {0xEE, 'O'},
    {0xEF, 'O'},
    {0xF1, 'O'},
    {0xF2, 'U'},
    {0xF3, 'U'},
    {0xF4, 'U'},
};

template <std::size_t N>
constexpr std::array<std::uint8_t, 256> MakeTable(const Pair (&pairs)[N], bool asciiCase) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  if (asciiCase)
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 'a');
  for (const Pair& p : pairs) table[p.from] = p.to;
  return table;
}

constexpr auto kLower = MakeTable(kUpperToLower, true);
constexpr auto kBase = MakeTable(kAccentedToBase, false);

}  // namespace

std::uint8_t FoldCase(std::uint8_t c) {
  return kLower[c];
}
std::uint8_t StripDiacritics(std::uint8_t c) {
  return kBase[c];
}

}  // namespace lumora::platform::strings
