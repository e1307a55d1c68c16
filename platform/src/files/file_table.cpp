// The directory table behind FileSpecs: canonical directory path <-> id,
// ids handed out on first use. The table lives as long as the process.
#include "files/file_table.h"

#include <lumora/result_codes.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace lumora::platform::files {
namespace {

// Ids start well above 0 because DirectoryIdFor answers 0 for failure and SpecForPath tests for
// it.
constexpr std::int32_t kFirstDirectoryId = 100;

// The two maps mirror each other and change together under the lock. Outside the reset for tests
// no entry is removed, so an id keeps its directory while the process runs.
struct DirectoryTable {
  std::mutex lock;
  std::unordered_map<std::string, std::int32_t> idOfPath;
  std::map<std::int32_t, std::string> pathOfId;
  std::int32_t nextId = kFirstDirectoryId;
};

// Allocated once and never deleted, so the table stays usable by code that runs during process
// exit.
DirectoryTable& Table() {
  static auto* table = new DirectoryTable();
  return *table;
}

// The canonical form of an existing directory (symbolic links and "..",
// resolved), so that one directory has one id.
std::optional<std::string> CanonicalDirectory(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  struct stat st {};
  // realpath resolves plain files too, so the result must still be shown to be a directory.
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string(resolved);
}

void SetError(OSErr* error, OSErr value) {
  if (error) *error = value;
}

}  // namespace

bool IsValidName(const std::uint8_t* name) {
  if (!name) return false;
  const std::size_t n = name[0];
  if (n == 0) return false;
  const char* text = reinterpret_cast<const char*>(name + 1);
  // Only the counted bytes are searched. A NUL among them would cut the path short once it is
  // passed on through c_str().
  if (std::memchr(text, '/', n) || std::memchr(text, '\0', n)) return false;
  if (n == 1 && text[0] == '.') return false;
  if (n == 2 && text[0] == '.' && text[1] == '.') return false;
  return true;
}

bool IsOurVolume(std::int16_t vRefNum) {
  return vRefNum == kVolumeRef || vRefNum == 0;
}

std::int32_t DirectoryIdFor(const std::string& directoryPath) {
  // Resolved before the lock is taken, so slow file system calls do not hold up other lookups.
  const auto canonical = CanonicalDirectory(directoryPath);
  if (!canonical) return 0;
  DirectoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.idOfPath.find(*canonical);
  if (it != t.idOfPath.end()) return it->second;
  if (t.nextId == INT32_MAX) return 0;  // the id space is spent; never reuse an id
  const std::int32_t id = t.nextId++;
  t.idOfPath.emplace(*canonical, id);
  t.pathOfId.emplace(id, *canonical);
  return id;
}

// Answers the path as stored, without asking the file system whether the directory is still there.
// The copy stays valid after the lock is released.
std::optional<std::string> DirectoryPathOf(std::int16_t vRefNum, std::int32_t dirId) {
  if (!IsOurVolume(vRefNum)) return std::nullopt;
  DirectoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.pathOfId.find(dirId);
  if (it == t.pathOfId.end()) return std::nullopt;
  return it->second;
}

// Volume, name and directory are checked in that order, and the first failure sets the error. The
// file itself need not exist, so a spec can name one about to be created.
std::optional<std::string> PathOf(const FileSpec& spec, OSErr* error) {
  if (!IsOurVolume(spec.vRefNum)) {
    SetError(error, static_cast<OSErr>(kNoSuchVolumeErr));
    return std::nullopt;
  }
  if (!IsValidName(spec.name)) {
    SetError(error, static_cast<OSErr>(kBadNameErr));
    return std::nullopt;
  }
  auto dir = DirectoryPathOf(spec.vRefNum, spec.parID);
  if (!dir) {
    SetError(error, static_cast<OSErr>(kDirNotFoundErr));
    return std::nullopt;
  }
  std::string path = *dir;
  // The root is stored as "/", which must not gain a second slash.
  if (path.empty() || path.back() != '/') path += '/';
  path.append(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
  SetError(error, static_cast<OSErr>(kNoErr));
  return path;
}

std::optional<FileSpec> SpecForPath(const std::string& path, OSErr* error) {
  // Trailing slashes do not change the name ("dir/file/" names "file").
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/" || p.find('\0') != std::string::npos) {
    SetError(error, static_cast<OSErr>(kBadNameErr));
    return std::nullopt;
  }
  const std::size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // "clip" gives "." and "clip", "/clip" gives "/" and "clip", "/a/b/clip" gives "/a/b" and
  // "clip".
  const std::string directory = slash == std::string::npos ? std::string(".")
                                : slash == 0               ? std::string("/")
                                                           : p.substr(0, slash);
  // The length must fit the single byte name[0]; 256 would be stored as 0.
  if (name.size() > 255) {
    SetError(error, static_cast<OSErr>(kBadNameErr));
    return std::nullopt;
  }
  FileSpec spec{};
  spec.vRefNum = kVolumeRef;
  spec.name[0] = static_cast<std::uint8_t>(name.size());
  std::memcpy(spec.name + 1, name.data(), name.size());
  // Catches a last component of "." or "..", as in "a/..", before the directory is given an id.
  if (!IsValidName(spec.name)) {
    SetError(error, static_cast<OSErr>(kBadNameErr));
    return std::nullopt;
  }
  // A relative directory is resolved against the current directory now, so a later chdir does not
  // change what the spec names.
  spec.parID = DirectoryIdFor(directory);
  if (spec.parID == 0) {
    SetError(error, static_cast<OSErr>(kDirNotFoundErr));
    return std::nullopt;
  }
  SetError(error, static_cast<OSErr>(kNoErr));
  return spec;
}

// Numbering starts at 100 again, so a FileSpec made earlier may name no directory or a different
// one.
void ResetDirectoryTableForTesting() {
  DirectoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.idOfPath.clear();
  t.pathOfId.clear();
  t.nextId = kFirstDirectoryId;
}

}  // namespace lumora::platform::files
