// Hot pixel loops built twice, for the processors every x86-64 has and with
// AVX2, the one to run chosen at its first call. (Not through the
// compiler's target clones: their resolvers run while the program is being
// loaded, before a sanitizer's runtime is set up, and crash such builds.)
//
// A kernel is written once as NameBody, marked LUMORA_KERNEL_BODY, and
// LUMORA_DISPATCHED(Name, (parameters), (arguments)) defines Name.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define LUMORA_VECTORISED __attribute__((optimize("O3")))
#else
#define LUMORA_VECTORISED
#endif

#define LUMORA_KERNEL_BODY [[gnu::always_inline]] inline

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMORA_DISPATCHED(name, parameters, arguments)                           \
  LUMORA_VECTORISED __attribute__((target("avx2"))) void name##Avx2 parameters { \
    name##Body arguments;                                                        \
  }                                                                              \
  LUMORA_VECTORISED void name##Base parameters {                                 \
    name##Body arguments;                                                        \
  }                                                                              \
  void name parameters {                                                         \
    static const bool avx2 = __builtin_cpu_supports("avx2");                     \
    if (avx2)                                                                    \
      name##Avx2 arguments;                                                      \
    else                                                                         \
      name##Base arguments;                                                      \
  }
#else
#define LUMORA_DISPATCHED(name, parameters, arguments) \
  LUMORA_VECTORISED void name parameters {             \
    name##Body arguments;                              \
  }
#endif
