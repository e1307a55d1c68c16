/*
 * Finds component libraries by reading the resource fork appended to each .so file, so that what a
 * library offers is known before any of its code is loaded. Folders are scanned first and the
 * records found are collected. Then components that lose to an equal or newer version are dropped,
 * and only libraries with something left are opened and registered. Each refusal along the way
 * becomes a line in one process-wide message list, which the two functions in ops hand out after
 * making sure registration has run.
 */
#include "components/plugin_loader.h"

#include <dlfcn.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "components/registry.h"
#include "core/ops.h"
#include "resources/fork_reader.h"

namespace lumora::platform::components {
namespace {

namespace fs = std::filesystem;
using resources::ForkIndex;
using resources::ResourceEntry;

constexpr std::uint32_t kDoAutoVersion = 1;
constexpr std::uint32_t kHasMultiplePlatforms = 8;
// The count itself is the last four bytes of the head, at offset 54, so the first platform entry
// starts at 58.
constexpr std::size_t kRecordHeadSize = 58;  // up to the platform entry count
constexpr std::size_t kPlatformEntrySize = 12;

// Allocated on first use and not destroyed, so the list can be used during static initialization
// and while the process exits. Nothing here locks it.
std::vector<std::string>& Messages() {
  static auto* messages = new std::vector<std::string>();
  return *messages;
}

// Fork data is big-endian and may be unaligned, hence the assembly byte by byte. Neither this nor
// I16 checks bounds; callers must have compared the record's size first.
std::uint32_t U32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}
// The cast brings back the sign: bytes FF FF give -1, not 65535.
std::int16_t I16(const std::uint8_t* p) {
  return static_cast<std::int16_t>((p[0] << 8) | p[1]);
}

std::string TypeText(OSType type) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((type >> shift) & 0xFF);
    // Bytes outside printable ASCII become '?', so a damaged type cannot put control characters
    // into a message.
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s + "'";
}

std::string ResourceText(OSType type, std::int16_t id) {
  return TypeText(type) + " " + std::to_string(id);
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Holds references only: the fork and the index must outlive the reader, and the fork must not be
// resized while pointers from Data are in use.
class RecordReader {
 public:
  RecordReader(const std::vector<std::uint8_t>& fork, const ForkIndex& index)
      : fork_(fork), index_(index) {}

  const ResourceEntry* Find(OSType type, std::int16_t id) const { return index_.Find(type, id); }
  const std::uint8_t* Data(const ResourceEntry& e) const { return fork_.data() + e.dataOffset; }

  // A length-prefixed string resource; an absent resource (type 0) gives "".
  bool PascalString(OSType type, std::int16_t id, std::string* out, std::string* why) const {
    out->clear();
    if (type == 0) return true;
    const ResourceEntry* e = Find(type, id);
    if (!e) {
      *why = "its resource " + ResourceText(type, id) + " is missing";
      return false;
    }
    const std::uint8_t* p = Data(*e);
    // The length byte counts too: a string of 5 needs at least 6 bytes of data. The emptiness test
    // comes first so that p[0] is not read from a resource without bytes.
    if (e->dataLength < 1 || std::size_t(p[0]) + 1 > e->dataLength) {
      *why = "its resource " + ResourceText(type, id) + " is damaged";
      return false;
    }
    out->assign(reinterpret_cast<const char*>(p + 1), p[0]);
    return true;
  }

  // The exported entry's name: a zero-terminated string resource.
  bool EntryName(OSType type, std::int16_t id, std::string* out, std::string* why) const {
    const ResourceEntry* e = Find(type, id);
    if (!e) {
      *why = "its entry resource " + ResourceText(type, id) + " is missing";
      return false;
    }
    const auto* p = reinterpret_cast<const char*>(Data(*e));
    // The search stops at the resource's end. A result equal to dataLength means no terminator was
    // found inside it, and 0 means an empty name; dlsym could use neither.
    const std::size_t n = strnlen(p, e->dataLength);
    if (n == 0 || n == e->dataLength) {
      *why = "its entry resource " + ResourceText(type, id) + " is not a terminated name";
      return false;
    }
    out->assign(p, n);
    return true;
  }

 private:
  const std::vector<std::uint8_t>& fork_;
  const ForkIndex& index_;
};

// Reads one 'thng' record; false with a reason when it cannot be used.
bool ReadRegistration(const RecordReader& reader, const ResourceEntry& thng, LibraryComponent* out,
                      std::string* why) {
  const std::uint8_t* r = reader.Data(thng);
  const std::size_t size = thng.dataLength;
  // 52 is the end of the registration flags at offset 48, the furthest field read before the flags
  // say whether platform entries follow.
  if (size < 52) {
    *why = "its registration record is too short";
    return false;
  }
  LibraryComponent c;
  c.description = {U32(r), U32(r + 4), U32(r + 8), U32(r + 12), U32(r + 16)};
  c.version = static_cast<std::int32_t>(U32(r + 44));
  c.registrationFlags = U32(r + 48);
  // The head's own entry point is the default; a matching platform entry below replaces it along
  // with the component flags.
  OSType entryType = U32(r + 20);
  std::int16_t entryId = I16(r + 24);
  if (c.registrationFlags & kHasMultiplePlatforms) {
    if (size < kRecordHeadSize) {
      *why = "its registration record is too short";
      return false;
    }
    const std::uint32_t count = U32(r + 54);
    // Dividing the room left avoids a multiplication that a huge count could overflow. A record of
    // 82 bytes has room for (82 - 58) / 12 = 2 entries, so a count of 3 is refused.
    if (count > (size - kRecordHeadSize) / kPlatformEntrySize) {
      *why = "its registration record's platform entries run past its end";
      return false;
    }
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i) {
      const std::uint8_t* p = r + kRecordHeadSize + kPlatformEntrySize * i;
      // An entry is flags (4 bytes), entry type (4), entry id (2) and platform (2). The first one
      // for the host platform wins.
      if (I16(p + 10) != kHostPlatformType) continue;
      c.description.componentFlags = U32(p);
      entryType = U32(p + 4);
      entryId = I16(p + 8);
      found = true;
    }
    if (!found) {
      *why = "it has no entry for this platform";
      return false;
    }
  }
  // The result is built in a local and moved out only after all three lookups succeed, so a
  // failure leaves *out untouched.
  if (!reader.EntryName(entryType, entryId, &c.entryName, why)) return false;
  if (!reader.PascalString(U32(r + 26), I16(r + 30), &c.name, why)) return false;
  if (!reader.PascalString(U32(r + 32), I16(r + 36), &c.info, why)) return false;
  *out = std::move(c);
  return true;
}

// Asks the dynamic linker which file holds a function of this code, and resolves symbolic links to
// get the real folder. Gives "" on failure, which the search list skips.
std::string LumoraFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ComponentLoadMessages), &info) || !info.dli_fname) return {};
  std::error_code error;
  const fs::path file = fs::canonical(fs::path(info.dli_fname), error);
  return error ? std::string() : file.parent_path().string();
}

std::vector<std::string> LibrariesIn(const std::string& folder) {
  std::vector<std::string> libraries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& p = it->path();
    // A separate error code, because one file that cannot be examined must not end the loop, which
    // stops when `error` is set.
    std::error_code typeError;
    if (p.extension() == ".so" && fs::is_regular_file(p, typeError))
      libraries.push_back(p.string());
  }
  // Directory order is unspecified. Sorting makes the choice between equal versions, and the order
  // of messages, repeatable.
  std::sort(libraries.begin(), libraries.end());
  return libraries;
}

// Keeps, among components of the same type, subtype and manufacturer that
// ask for it, only the highest version (the first of equal ones), also
// against what is registered already.
void ApplyAutoVersion(std::vector<LibraryScan>& scans) {
  for (std::size_t s = 0; s < scans.size(); ++s) {
    auto& components = scans[s].components;
    for (std::size_t i = 0; i < components.size();) {
      const LibraryComponent& c = components[i];
      // Doubles as the verdict: empty means keep. That is why a registered component without a
      // library path is named "the platform" instead of leaving this blank.
      std::string newer;
      if (c.registrationFlags & kDoAutoVersion) {
        ComponentDescription same = c.description;
        same.componentFlags = same.componentFlagsMask = 0;
        for (Component r = ops::FindComponentMatching(nullptr, &same); r && newer.empty();
             r = ops::FindComponentMatching(r, &same)) {
          const ComponentRecord* record = RecordOf(r);
          // What is registered already wins ties, and it counts whether or not it set the
          // auto-version flag itself.
          if (record && record->version >= c.version)
            newer = record->libraryPath.empty() ? "the platform" : record->libraryPath;
        }
        for (std::size_t t = 0; t < scans.size() && newer.empty(); ++t) {
          for (const LibraryComponent& o : scans[t].components) {
            if (&o == &c || !(o.registrationFlags & kDoAutoVersion)) continue;
            const bool sameKind =
                o.description.componentType == c.description.componentType &&
                o.description.componentSubType == c.description.componentSubType &&
                o.description.componentManufacturer == c.description.componentManufacturer;
            // Position breaks ties so that exactly one of several equals survives. With versions
            // 3, 3 and 2 in scan order, the first stays, the second loses to the earlier equal and
            // the third to a higher one.
            const bool earlier = t < s || (t == s && &o < &c);
            if (sameKind && (o.version > c.version || (o.version == c.version && earlier))) {
              newer = scans[t].path;
              break;
            }
          }
        }
      }
      if (newer.empty()) {
        ++i;
        continue;
      }
      // Must be built before the erase, since `c` refers to the element being removed.
      Messages().push_back(scans[s].path + ": \"" + c.name + "\" (version " +
                           Hex(static_cast<std::uint32_t>(c.version)) +
                           ") not registered: an equal or newer version comes from " + newer);
      // `i` stays put because the next component moves into this slot.
      components.erase(components.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void RegisterScan(const LibraryScan& scan) {
  // RTLD_NOW makes unresolved functions fail here instead of at a later call. RTLD_LOCAL keeps the
  // library's symbols out of the lookups of others, so two libraries may export the same entry
  // name.
  void* library = dlopen(scan.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    Messages().push_back(
        scan.path + ": not registered: cannot be loaded: " + (error ? error : "unknown error"));
    return;
  }
  // Decides whether the handle is released at the end: records hold addresses inside the library,
  // so it may be closed only if none was registered.
  int registered = 0;
  for (const LibraryComponent& c : scan.components) {
    void* entry = dlsym(library, c.entryName.c_str());
    if (!entry) {
      Messages().push_back(scan.path + ": \"" + c.name + "\" not registered: its entry " +
                           c.entryName + " is not exported");
      continue;
    }
    ComponentRecord record;
    record.description = c.description;
    record.name = c.name;
    record.info = c.info;
    record.version = c.version;
    record.entry = reinterpret_cast<ComponentEntry>(entry);
    record.libraryPath = scan.path;
    record.resourceFork = scan.fork;
    RegisterComponent(std::move(record));
    ++registered;
  }
  // A library whose components are registered stays loaded for the process.
  if (registered == 0) dlclose(library);
}

void RegisterLibraryComponents() {
  LoadComponentLibraries(ComponentSearchFolders());
}

// The comma expression runs AddRegistrar during static initialization; the variable exists only
// for that effect.
[[maybe_unused]] const bool kLoaderAdded = (AddRegistrar(&RegisterLibraryComponents), true);

}  // namespace

LibraryScan ScanLibrary(const std::string& path) {
  LibraryScan scan;
  scan.path = path;
  std::string why;
  const OSErr err = resources::ReadAppendedFork(path, &scan.fork, &why);
  if (err != kNoErr) {
    scan.fork.clear();
    scan.messages.push_back(path + ": not registered: " + why + " (" + std::to_string(err) + ")");
    return scan;
  }
  ForkIndex index;
  if (OSErr parseErr =
          resources::ParseResourceFork(scan.fork.data(), scan.fork.size(), &index, &why)) {
    scan.messages.push_back(path + ": not registered: " + why + " (" + std::to_string(parseErr) +
                            ")");
    scan.fork.clear();
    return scan;
  }
  const RecordReader reader(scan.fork, index);
  bool anyRecord = false;
  for (const ResourceEntry& e : index.entries) {
    if (e.type != FourCharCode("thng")) continue;
    // Set before the record is read, so a library whose records all fail gets their own reasons
    // and not the message about having none.
    anyRecord = true;
    LibraryComponent component;
    if (ReadRegistration(reader, e, &component, &why))
      scan.components.push_back(std::move(component));
    else
      scan.messages.push_back(path + ": component " + ResourceText(e.type, e.id) +
                              " not registered: " + why);
  }
  if (!anyRecord)
    scan.messages.push_back(path +
                            ": not registered: its resource fork has no registration "
                            "records ('thng')");
  return scan;
}

std::vector<std::string> ComponentSearchFolders() {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  auto add = [&](const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    // A folder that cannot be resolved is kept as written, so that loading can report it.
    const std::string key = error ? folder : canonical.string();
    if (seen.insert(key).second) folders.push_back(key);
  };
  add(LumoraFolder());
  if (const char* path = std::getenv("LUMORA_COMPONENT_PATH")) {
    std::string all(path);
    std::size_t start = 0;
    // "a::b" yields "a", "" and "b"; `add` ignores the empty piece. With `<=`, a trailing colon
    // gives one more empty piece, which is harmless.
    while (start <= all.size()) {
      std::size_t colon = all.find(':', start);
      if (colon == std::string::npos) colon = all.size();
      add(all.substr(start, colon - start));
      start = colon + 1;
    }
  }
  return folders;
}

// Every folder is scanned before anything is registered, so a newer version in a later folder can
// still displace an older one in an earlier folder.
void LoadComponentLibraries(const std::vector<std::string>& folders) {
  std::vector<LibraryScan> scans;
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      Messages().push_back(folder + ": component folder not searched: not a readable folder");
      continue;
    }
    for (const std::string& library : LibrariesIn(folder)) {
      const fs::path canonical = fs::canonical(library, error);
      // Keyed by the resolved path, so a library reached through a link or from two folders is
      // scanned once.
      if (!seen.insert(error ? library : canonical.string()).second) continue;
      LibraryScan scan = ScanLibrary(library);
      for (std::string& m : scan.messages) Messages().push_back(std::move(m));
      scan.messages.clear();
      if (!scan.components.empty()) scans.push_back(std::move(scan));
    }
  }
  ApplyAutoVersion(scans);
  for (const LibraryScan& scan : scans)
    if (!scan.components.empty()) RegisterScan(scan);
}

const std::vector<std::string>& ComponentLoadMessages() {
  return Messages();
}

}  // namespace lumora::platform::components

namespace lumora::platform::ops {

std::int32_t CountComponentLoadMessages() {
  components::EnsureRegistered();
  return static_cast<std::int32_t>(components::ComponentLoadMessages().size());
}

// Indexes start at 1. Returns the message's full length without the terminator, even when the copy
// is cut: a message of 20 characters with size 8 stores 7 and a zero, and returns 20. A null
// buffer just asks for the length.
BlockSize GetComponentLoadMessage(std::int32_t index, char* buffer, BlockSize size) {
  components::EnsureRegistered();
  const auto& messages = components::ComponentLoadMessages();
  if (index < 1 || static_cast<std::size_t>(index) > messages.size()) return kParamErr;
  const std::string& m = messages[static_cast<std::size_t>(index - 1)];
  // Requiring a positive size also keeps size - 1 from going negative and turning into a huge
  // unsigned count.
  if (buffer && size > 0) {
    const std::size_t n = std::min<std::size_t>(m.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, m.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<BlockSize>(m.size());
}

}  // namespace lumora::platform::ops
