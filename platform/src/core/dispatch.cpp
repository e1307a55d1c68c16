// theLumoraDispatcher: the table of host operations, generated from the list,
// and the entry that unpacks the argument words and calls the implementation.
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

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

constexpr std::uint32_t kGroups = 0x100;
constexpr bool GroupsAreSmall() {
  for (const Entry& e : kEntries)
    if ((e.selector >> 16) >= kGroups) return false;
  return true;
}
static_assert(GroupsAreSmall(), "a host operation's group is past the table of groups");

// The entries by selector: a table per group, indexed by routine. A plug-in
// calls an operation for nearly everything it does (a split makes some
// hundred thousand calls); two loads find one, where a search of the sorted
// selectors took nine steps whose branches the processor cannot foresee.
class EntryTable {
 public:
  EntryTable() {
    for (const Entry& e : kEntries) {
      auto& routines = groups_[e.selector >> 16];
      const std::size_t routine = e.selector & 0xFFFF;
      if (routines.size() <= routine) routines.resize(routine + 1, nullptr);
      routines[routine] = &e;
    }
  }

  const Entry* Find(std::uint32_t selector) const {
    const std::uint32_t group = selector >> 16;
    if (group >= groups_.size()) return nullptr;
    const auto& routines = groups_[group];
    const std::size_t routine = selector & 0xFFFF;
    return routine < routines.size() ? routines[routine] : nullptr;
  }

 private:
  std::array<std::vector<const Entry*>, kGroups> groups_;
};

const EntryTable& Entries() {
  static const EntryTable table;
  return table;
}

}  // namespace

const char* OperationName(std::uint32_t selector) {
  const Entry* entry = Entries().Find(selector);
  return entry ? entry->name : nullptr;
}

}  // namespace lumora::platform

using lumora::Word;

extern "C" __attribute__((visibility("default"))) Word theLumoraDispatcher(std::uint32_t selector,
                                                                           std::uint32_t argCount,
                                                                           const Word* args) {
  const lumora::platform::Entry* entry = lumora::platform::Entries().Find(selector);
  // An unknown selector or a wrong argument count would read garbage: refuse it.
  if (!entry || entry->argCount != argCount || (argCount != 0 && args == nullptr))
    return lumora::ToWord<std::int32_t>(lumora::kParamErr);
  if (!entry->keepsGatheredWrites && lumora::platform::files::HasGatheredWrites())
    lumora::platform::files::WriteGatheredWrites();
  return entry->invoke(args);
}
