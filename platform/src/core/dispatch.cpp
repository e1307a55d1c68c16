// theLumoraDispatcher: the table of host operations, generated from the list,
// and the entry that unpacks the argument words and calls the implementation.
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/ops.h"
#include "files/file_refs.h"

namespace lumora::platform {
namespace {

using Invoker = Word (*)(const Word* args);

template <class Sig>
struct Unpack;

template <class R, class... A>
struct Unpack<R(A...)> {
  static constexpr std::uint32_t kArgCount = sizeof...(A);

  template <R (*Fn)(A...), std::size_t... I>
  static Word CallWith(const Word* args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      Fn(FromWord<A>(args[I])...);
      return 0;
    } else {
      return ToWord<R>(Fn(FromWord<A>(args[I])...));
    }
  }

  template <R (*Fn)(A...)>
  static Word Call(const Word* args) {
    return CallWith<Fn>(args, std::index_sequence_for<A...>{});
  }
};

struct Entry {
  std::uint32_t selector;
  std::uint32_t argCount;
  Invoker invoke;
  const char* name;
  bool keepsGatheredWrites;
};

// The operations that may run while a data fork's writes are gathered
// (files/gathered_writes.h) without writing them first: those of memory and
// handles, which touch no file, the fork's own writing, mark and length,
// which know what it gathered, and what a movie's samples are read and
// written with (reading a sample writes what its own file gathered). Every
// other operation could look at a file, by its path or through a movie.
constexpr bool KeepsGatheredWrites(std::uint32_t group, std::string_view name) {
  constexpr std::uint32_t kMemory = 0x15, kHandles = 0x2E;
  constexpr std::string_view kKeep[] = {
      "WriteFileBytes",  "SetFileMark",     "SetFileMark64",
      "GetFileMark",     "GetFileMark64",   "GetFileLength",
      "GetFileLength64", "GetTrackMediaOf", "TrackTimeToMediaTimeValue",
      "ReadMediaSample", "LastMovieError"};
  if (group == kMemory || group == kHandles) return true;
  for (std::string_view keep : kKeep)
    if (keep == name) return true;
  return false;
}

constexpr Entry kEntries[] = {
#define LUMORA_OP(group, routine, name, ret, params)                                     \
  {(std::uint32_t(group) << 16) | std::uint32_t(routine), Unpack<ret params>::kArgCount, \
   &Unpack<ret params>::template Call<&ops::name>, #name, KeepsGatheredWrites(group, #name)},
#include <lumora/operations.def>
#undef LUMORA_OP
};

constexpr bool SelectorsAreDistinct() {
  constexpr std::size_t n = std::size(kEntries);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (kEntries[i].selector == kEntries[j].selector) return false;
  return true;
}
static_assert(SelectorsAreDistinct(), "two host operations share a selector");

const std::array<Entry, std::size(kEntries)>& SortedEntries() {
  static const auto sorted = [] {
    std::array<Entry, std::size(kEntries)> a{};
    std::copy(std::begin(kEntries), std::end(kEntries), a.begin());
    std::sort(a.begin(), a.end(),
              [](const Entry& x, const Entry& y) { return x.selector < y.selector; });
    return a;
  }();
  return sorted;
}

}  // namespace

const char* OperationName(std::uint32_t selector) {
  const auto& entries = SortedEntries();
  auto it = std::lower_bound(entries.begin(), entries.end(), selector,
                             [](const Entry& e, std::uint32_t s) { return e.selector < s; });
  return (it != entries.end() && it->selector == selector) ? it->name : nullptr;
}

}  // namespace lumora::platform

using lumora::Word;

extern "C" __attribute__((visibility("default"))) Word theLumoraDispatcher(std::uint32_t selector,
                                                                           std::uint32_t argCount,
                                                                           const Word* args) {
  using lumora::platform::Entry;
  const auto& entries = lumora::platform::SortedEntries();
  auto it = std::lower_bound(entries.begin(), entries.end(), selector,
                             [](const Entry& e, std::uint32_t s) { return e.selector < s; });
  // An unknown selector or a wrong argument count would read garbage: refuse it.
  if (it == entries.end() || it->selector != selector || it->argCount != argCount ||
      (argCount != 0 && args == nullptr))
    return lumora::ToWord<std::int32_t>(lumora::kParamErr);
  if (!it->keepsGatheredWrites && lumora::platform::files::HasGatheredWrites())
    lumora::platform::files::WriteGatheredWrites();
  return it->invoke(args);
}
