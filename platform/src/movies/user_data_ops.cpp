// User data of movies and tracks: typed items, indexes from 1 within a type,
// index 0 meaning the first item. Items keep their bytes as stored.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "core/ops.h"
#include "memory/blocks.h"
#include "movies/movie_objects.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

namespace {

// One item is kept below this size: user data travels in the movie atom.
constexpr std::int64_t kMaxItemSize = std::int64_t(64) << 20;

// Also the way out on success: with kNoErr it clears the movie error, so the stored error and the
// returned one agree.
OSErr Fail(OSErr err) {
  SetMovieError(err);
  return err;
}

// The index-th item of a type (index 0 = the first), or null.
UserDataItemModel* Nth(std::vector<UserDataItemModel>& items, OSType type, std::int32_t index) {
  if (index < 0) return nullptr;
  // Only items of the wanted type are counted, so with types A, B, A index 2 of A is the third
  // element. The returned pointer leads into the vector and is valid only until the list changes.
  std::int32_t seen = 0;
  const std::int32_t want = std::max(index, 1);
  for (UserDataItemModel& item : items)
    if (item.type == type && ++seen == want) return &item;
  return nullptr;
}

std::int32_t CountOf(const std::vector<UserDataItemModel>& items, OSType type) {
  return static_cast<std::int32_t>(
      std::count_if(items.begin(), items.end(), [&](const auto& i) { return i.type == type; }));
}

}  // namespace

UserData GetMovieUserDataList(Movie movie) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return nullptr;
  Fail(kNoErr);
  // 0 selects the movie's own list; GetTrackUserDataList passes the track's id in the same place.
  return m->UserDataHandleFor(0);
}

UserData GetTrackUserDataList(Track track) {
  auto t = LookupTrack(track);
  if (!t) return nullptr;
  Fail(kNoErr);
  return t->movie->UserDataHandleFor(t->track->id);
}

OSErr ReadUserDataItem(UserData userData, void* buffer, std::int32_t size, OSType type,
                       std::int32_t index) {
  auto u = LookupUserData(userData);
  if (!u) return MovieError();
  if (!buffer || size < 0) return Fail(kParamErr);
  UserDataItemModel* item = Nth(*u->items, type, index);
  if (!item) return Fail(kUserDataItemNotFoundErr);
  // Copies the smaller of the two sizes. A 10-byte item read into 4 bytes gives its first 4 and
  // still kNoErr, and buffer bytes beyond a shorter item are left alone. The item's real length is
  // not reported.
  std::memcpy(buffer, item->data.data(),
              std::min<std::size_t>(item->data.size(), std::size_t(size)));
  return Fail(kNoErr);
}

OSErr WriteUserDataItem(UserData userData, const void* bytes, std::int32_t size, OSType type,
                        std::int32_t index) {
  auto u = LookupUserData(userData);
  if (!u) return MovieError();
  // Null bytes are fine when size is 0, which stores an empty item. Type 0 is refused because
  // NextUserDataItemType uses 0 both to start a walk and to end it.
  if (size < 0 || size > kMaxItemSize || (size > 0 && !bytes) || type == 0 || index < 0)
    return Fail(kParamErr);
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  Bytes data(p, p + size);
  if (UserDataItemModel* item = Nth(*u->items, type, index)) {
    item->data = std::move(data);
    return Fail(kNoErr);
  }
  // A missing item may only be added directly after the last one of its type: with two present,
  // index 3 appends and index 4 fails. Index 0 gets here only when the type has none, and then
  // appends the first.
  if (index > CountOf(*u->items, type) + 1) return Fail(kUserDataItemNotFoundErr);
  u->items->push_back(UserDataItemModel{type, std::move(data)});
  return Fail(kNoErr);
}

OSErr GetUserDataItemInto(UserData userData, Handle h, OSType type, std::int32_t index) {
  auto u = LookupUserData(userData);
  if (!u) return MovieError();
  if (!memory::Lookup(h)) return Fail(kNilHandleErr);
  UserDataItemModel* item = Nth(*u->items, type, index);
  if (!item) return Fail(kUserDataItemNotFoundErr);
  // The handle takes the item's exact size before the copy, and *h is read only afterwards, so a
  // block that moved is written at its new address. When resizing fails, the memory error becomes
  // the movie error.
  if (!memory::Resize(h, BlockSize(item->data.size()))) return Fail(memory::LastError());
  if (!item->data.empty()) std::memcpy(*h, item->data.data(), item->data.size());
  return Fail(kNoErr);
}

OSErr AddUserDataItemFrom(UserData userData, Handle h, OSType type) {
  auto u = LookupUserData(userData);
  if (!u) return MovieError();
  memory::HandleBlock* block = memory::Lookup(h);
  if (!block) return Fail(kNilHandleErr);
  // Nothing is replaced, unlike in WriteUserDataItem: the item goes to the end, and its index is
  // the new count of its type.
  if (type == 0 || block->size > kMaxItemSize) return Fail(kParamErr);
  u->items->push_back(UserDataItemModel{type, Bytes(block->data, block->data + block->size)});
  return Fail(kNoErr);
}

std::int32_t CountUserDataItems(UserData userData, OSType type) {
  auto u = LookupUserData(userData);
  if (!u) return 0;
  Fail(kNoErr);
  return CountOf(*u->items, type);
}

OSType NextUserDataItemType(UserData userData, OSType after) {
  auto u = LookupUserData(userData);
  if (!u) return 0;
  Fail(kNoErr);
  // Types in the order of their first items.
  std::vector<OSType> types;
  for (const auto& item : *u->items)
    if (std::find(types.begin(), types.end(), item.type) == types.end()) types.push_back(item.type);
  // Items of types A, B, A, C give the walk A, B, C and then 0. An `after` that is no longer in
  // the list also gives 0, so removing the last item of a type in the middle of a walk ends it.
  if (after == 0) return types.empty() ? 0 : types.front();
  auto it = std::find(types.begin(), types.end(), after);
  return (it == types.end() || ++it == types.end()) ? 0 : *it;
}

OSErr RemoveUserDataItem(UserData userData, OSType type, std::int32_t index) {
  auto u = LookupUserData(userData);
  if (!u) return MovieError();
  UserDataItemModel* item = Nth(*u->items, type, index);
  if (!item) return Fail(kUserDataItemNotFoundErr);
  // Later items of the type move down by one, so a caller that wants them all gone removes index 1
  // until none is found.
  u->items->erase(u->items->begin() + (item - u->items->data()));
  return Fail(kNoErr);
}

}  // namespace lumora::platform::ops
