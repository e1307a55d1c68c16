// The two component entries the platform exports besides the dispatcher.
#include <lumora/component_call.h>
#include <lumora/result_codes.h>

#include "core/ops.h"

using lumora::ComponentParameters;
using lumora::ComponentResult;
using lumora::Word;

extern "C" __attribute__((visibility("default"))) ComponentResult _CallComponent(
    ComponentParameters* params, lumora::ComponentInstance instance) {
  return lumora::platform::ops::CallComponent(instance, params);
}

// Calls a request handler with the storage and the request's parameter words.
// The layout word says how many arguments the handler takes; a request whose
// parameter count differs is refused rather than read past its end.
extern "C" __attribute__((visibility("default"))) ComponentResult
_CallComponentFunctionWithStorage(Word storage, ComponentParameters* params,
                                  lumora::ComponentFunction handler, std::uint32_t layout) {
  if (!params || !handler) return lumora::kBadComponentSelector;
  const int expected = lumora::LayoutArgumentCount(layout) - 1;  // less the storage
  if (expected < 0 || params->paramSize % sizeof(Word) != 0 ||
      lumora::ParamCount(params) != expected)
    return lumora::kBadComponentSelector;
  const Word* w = lumora::ParamWords(params);
  using F0 = ComponentResult (*)(Word);
  using F1 = ComponentResult (*)(Word, Word);
  using F2 = ComponentResult (*)(Word, Word, Word);
  using F3 = ComponentResult (*)(Word, Word, Word, Word);
  using F4 = ComponentResult (*)(Word, Word, Word, Word, Word);
  using F5 = ComponentResult (*)(Word, Word, Word, Word, Word, Word);
  using F6 = ComponentResult (*)(Word, Word, Word, Word, Word, Word, Word);
  using F7 = ComponentResult (*)(Word, Word, Word, Word, Word, Word, Word, Word);
  switch (expected) {
    case 0: return reinterpret_cast<F0>(handler)(storage);
    case 1: return reinterpret_cast<F1>(handler)(storage, w[0]);
    case 2: return reinterpret_cast<F2>(handler)(storage, w[0], w[1]);
    case 3: return reinterpret_cast<F3>(handler)(storage, w[0], w[1], w[2]);
    case 4: return reinterpret_cast<F4>(handler)(storage, w[0], w[1], w[2], w[3]);
    case 5: return reinterpret_cast<F5>(handler)(storage, w[0], w[1], w[2], w[3], w[4]);
    case 6: return reinterpret_cast<F6>(handler)(storage, w[0], w[1], w[2], w[3], w[4], w[5]);
    case 7: return reinterpret_cast<F7>(handler)(storage, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    default: return lumora::kBadComponentSelector;
  }
}
