// Component calls of the Object Compressor: a request record with the
// parameters as words, sent through the host's component-call operation.
#pragma once

#include <lumora/component_call.h>
#include <lumora/types.h>

#include <cstdint>
#include <initializer_list>

#include "host/host_ops.h"

namespace vrx::objectcompressor {

inline constexpr int kMaxRequestWords = 10;

// Sends the request `selector` with `params` to `instance`; -50 when more
// parameters are given than a request record of this size holds.
inline lumora::ComponentResult CallRequest(lumora::ComponentInstance instance,
                                           std::int16_t selector,
                                           std::initializer_list<lumora::Word> params) {
  if (params.size() > kMaxRequestWords) return -50;
  lumora::ComponentRequest<kMaxRequestWords> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  int i = 0;
  for (lumora::Word word : params) request.params[i++] = word;
  return host::CallComponent(instance, &request.head);
}

}  // namespace vrx::objectcompressor
