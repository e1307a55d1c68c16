// Component requests: the request record, the entry signatures and the
// request selectors that the platform and the components share.
#pragma once

#include <cstdint>

#include <lumora/types.h>

namespace lumora {

// Request record. The parameters follow the 8-byte head as words in
// declaration order; paramSize counts their bytes (word count * sizeof(Word)).
struct ComponentParameters {
  std::uint8_t flags;
  std::uint8_t paramSize;
  std::int16_t what;
  std::uint32_t reserved;
};
static_assert(sizeof(ComponentParameters) == 8);

inline Word* ParamWords(ComponentParameters* p) {
  return reinterpret_cast<Word*>(reinterpret_cast<char*>(p) + sizeof(ComponentParameters));
}
inline const Word* ParamWords(const ComponentParameters* p) {
  return reinterpret_cast<const Word*>(reinterpret_cast<const char*>(p) +
                                       sizeof(ComponentParameters));
}
inline int ParamCount(const ComponentParameters* p) { return p->paramSize / sizeof(Word); }

// A request record with room for N parameters.
template <int N>
struct ComponentRequest {
  ComponentParameters head;
  Word params[N > 0 ? N : 1];
};

// The entry a component exports: called for every request to its instances.
using ComponentEntry = ComponentResult (*)(ComponentParameters* params, Word storage);

// A request handler reached through _CallComponentFunctionWithStorage: called
// with the storage word first and then one word per parameter. The real
// signature is chosen by the parameter-layout word.
using ComponentFunction = void (*)();

// Standard request selectors.
inline constexpr std::int16_t kComponentOpenSelect = -1;
inline constexpr std::int16_t kComponentCloseSelect = -2;
inline constexpr std::int16_t kComponentCanDoSelect = -3;
inline constexpr std::int16_t kComponentVersionSelect = -4;
inline constexpr std::int16_t kComponentRegisterSelect = -5;
inline constexpr std::int16_t kComponentTargetSelect = -6;

// Movie exporter requests (type 'spit').
inline constexpr std::int16_t kMovieExportToFileSelect = 0x81;
inline constexpr std::int16_t kMovieExportSetProgressProcSelect = 0x84;
inline constexpr std::int16_t kMovieExportDoUserDialogSelect = 0x86;
inline constexpr std::int16_t kMovieExportToDataRefSelect = 0x88;
inline constexpr std::int16_t kMovieExportFromProceduresSelect = 0x89;
inline constexpr std::int16_t kMovieExportAddDataSourceSelect = 0x8A;
inline constexpr std::int16_t kMovieExportValidateSelect = 0x8B;
inline constexpr std::int16_t kMovieExportGetSettingsSelect = 0x8C;
inline constexpr std::int16_t kMovieExportSetSettingsSelect = 0x8D;
inline constexpr std::int16_t kMovieExportGetFileExtensionSelect = 0x8E;
inline constexpr std::int16_t kMovieExportGetShortTypeStringSelect = 0x8F;
inline constexpr std::int16_t kMovieExportGetSourceMediaTypeSelect = 0x90;
inline constexpr std::int16_t kMovieExportNewGetDataAndPropertiesProcsSelect = 0x100;
inline constexpr std::int16_t kMovieExportDisposeGetDataAndPropertiesProcsSelect = 0x101;

// Number of arguments (storage included) that a parameter-layout word
// describes: two bits per argument from bit 6 upward, first argument lowest.
constexpr int LayoutArgumentCount(std::uint32_t layout) {
  int n = 0;
  for (std::uint32_t bits = layout >> 6; bits != 0; bits >>= 2) ++n;
  return n;
}

}  // namespace lumora

extern "C" {
// The three entries the platform library exports.
lumora::Word theLumoraDispatcher(std::uint32_t selector, std::uint32_t argCount,
                                 const lumora::Word* args);
lumora::ComponentResult _CallComponent(lumora::ComponentParameters* params,
                                       lumora::ComponentInstance instance);
lumora::ComponentResult _CallComponentFunctionWithStorage(lumora::Word storage,
                                                          lumora::ComponentParameters* params,
                                                          lumora::ComponentFunction handler,
                                                          std::uint32_t layout);
}
