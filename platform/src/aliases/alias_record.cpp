#include "aliases/alias_record.h"

#include <lumora/result_codes.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "files/file_table.h"

namespace lumora::platform::aliases {
namespace {

// Layout of an alias record, every number big-endian:
//
//   offset  size  field
//   0       4     signature 'lmal'
//   4       2     version, 1
//   6       2     flags: bit 0 = minimal (made without a relative path)
//   8       4     size of the whole record in bytes
//   12      2     volume reference (signed)
//   14      4     parent directory id (signed), as the table of the making process had it
//   18      1+n   name: a length byte n (1 .. 255), then n bytes
//   ..      4+p   absolute path of the target: a length p (1 .. kMaxPath), then p bytes
//   ..      4+r   path relative to the folder of the file the alias was made for:
//                 a length r (0 .. kMaxPath, 0 = none), then r bytes
//
// The directory id only has meaning in the process that made the record; the
// paths are what resolve it anywhere else.
constexpr std::uint32_t kSignature = 0x6C6D616C;  // 'lmal'
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kMinimalFlag = 0x0001;
constexpr std::size_t kFixedPart = 18;
constexpr std::uint32_t kMaxPath = 65536;

void SetError(OSErr* error, std::int32_t value) {
  if (error) *error = static_cast<OSErr>(value);
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  Put32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Has(std::size_t n) const { return n <= size_ - pos_; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_++];
    return v;
  }
  std::uint16_t U16() {
    std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::uint8_t U8() { return data_[pos_++]; }
  std::string Text(std::size_t n) {
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  // A length-counted text field, or nullopt when it overruns the record or
  // exceeds the limit.
  std::optional<std::string> CountedText() {
    if (!Has(4)) return std::nullopt;
    const std::uint32_t n = U32();
    if (n > kMaxPath || !Has(n)) return std::nullopt;
    return Text(n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool FileExistsAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The FileSpec of `name` in `directory`, when the directory exists.
std::optional<FileSpec> SpecIn(const std::string& directory, const std::string& name) {
  const std::int32_t id = files::DirectoryIdFor(directory);
  if (id == 0) return std::nullopt;
  FileSpec spec{};
  spec.vRefNum = files::kVolumeRef;
  spec.parID = id;
  spec.name[0] = static_cast<std::uint8_t>(name.size());
  std::memcpy(spec.name + 1, name.data(), name.size());
  return spec;
}

}  // namespace

std::vector<std::uint8_t> MakeAliasRecord(const FileSpec& target) {
  return MakeAliasRecord(target, nullptr, false);
}

std::vector<std::uint8_t> MakeAliasRecord(const FileSpec& target, const FileSpec* fromFile,
                                          bool minimal, OSErr* error) {
  OSErr err = 0;
  const auto path = files::PathOf(target, &err);
  if (!path) {
    SetError(error, err);
    return {};
  }
  std::string relative;
  if (fromFile && !minimal) {
    const auto fromPath = files::PathOf(*fromFile, &err);
    if (!fromPath) {
      SetError(error, err);
      return {};
    }
    relative = std::filesystem::path(*path)
                   .lexically_relative(std::filesystem::path(ParentOf(*fromPath)))
                   .string();
  }
  std::vector<std::uint8_t> out;
  out.reserve(kFixedPart + 256 + 8 + path->size() + relative.size());
  Put32(out, kSignature);
  Put16(out, kVersion);
  Put16(out, minimal ? kMinimalFlag : 0);
  Put32(out, 0);  // size, settled below
  Put16(out, static_cast<std::uint16_t>(files::kVolumeRef));
  Put32(out, static_cast<std::uint32_t>(target.parID));
  out.insert(out.end(), target.name, target.name + 1 + target.name[0]);
  PutText(out, *path);
  PutText(out, relative);
  const auto size = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  SetError(error, kNoErr);
  return out;
}

std::optional<AliasFields> ParseAliasRecord(const std::uint8_t* data, std::size_t size,
                                            OSErr* error) {
  SetError(error, kInvalidDataRefErr);
  if (!data || size < kFixedPart + 1) return std::nullopt;
  Reader head(data, size);
  if (head.U32() != kSignature || head.U16() != kVersion) return std::nullopt;
  AliasFields f;
  f.minimal = (head.U16() & kMinimalFlag) != 0;
  const std::uint32_t recordSize = head.U32();
  if (recordSize > size || recordSize < kFixedPart + 1) return std::nullopt;
  // Everything after the head is read within the record's own size.
  Reader body(data, recordSize);
  body.Text(12);
  f.vRefNum = static_cast<std::int16_t>(body.U16());
  f.parID = static_cast<std::int32_t>(body.U32());
  const std::uint8_t nameLength = body.U8();
  if (!body.Has(nameLength)) return std::nullopt;
  f.name = body.Text(nameLength);
  std::uint8_t pascal[256];
  pascal[0] = nameLength;
  std::memcpy(pascal + 1, f.name.data(), nameLength);
  if (!files::IsValidName(pascal)) return std::nullopt;
  auto path = body.CountedText();
  auto relative = path ? body.CountedText() : std::nullopt;
  if (!path || !relative) return std::nullopt;
  // The absolute path must end in the record's own name, so that neither
  // field can point somewhere the other does not.
  if (path->empty() || path->front() != '/' || path->find('\0') != std::string::npos ||
      path->size() <= f.name.size() ||
      path->compare(path->size() - f.name.size(), f.name.size(), f.name) != 0 ||
      (*path)[path->size() - f.name.size() - 1] != '/')
    return std::nullopt;
  if (relative->find('\0') != std::string::npos) return std::nullopt;
  f.path = std::move(*path);
  f.relativePath = std::move(*relative);
  SetError(error, kNoErr);
  return f;
}

std::optional<FileSpec> ResolveAliasRecord(const std::uint8_t* data, std::size_t size,
                                           OSErr* error) {
  return ResolveAliasRecord(data, size, nullptr, nullptr, error);
}

std::optional<FileSpec> ResolveAliasRecord(const std::uint8_t* data, std::size_t size,
                                           const FileSpec* fromFile, bool* changed, OSErr* error) {
  if (changed) *changed = false;
  const auto fields = ParseAliasRecord(data, size, error);
  if (!fields) return std::nullopt;

  std::optional<FileSpec> spec;
  // Relative first: when the file and the one it was made for moved
  // together, the copy beside it is the one meant.
  if (fromFile && !fields->relativePath.empty()) {
    if (auto fromPath = files::PathOf(*fromFile)) {
      const std::string candidate =
          (std::filesystem::path(ParentOf(*fromPath)) / fields->relativePath)
              .lexically_normal()
              .string();
      if (FileExistsAt(candidate) &&
          std::filesystem::path(candidate).filename().string() == fields->name)
        spec = SpecIn(ParentOf(candidate), fields->name);
    }
  }
  // The absolute path names a place even when no file is there yet (an
  // output about to be created).
  if (!spec) spec = SpecIn(ParentOf(fields->path), fields->name);
  if (!spec) {
    SetError(error, kFileNotFoundErr);
    return std::nullopt;
  }
  if (changed) *changed = spec->parID != fields->parID || spec->vRefNum != fields->vRefNum;
  SetError(error, kNoErr);
  return spec;
}

std::optional<std::string> ResolveAliasPath(const std::uint8_t* data, std::size_t size,
                                            OSErr* error) {
  const auto spec = ResolveAliasRecord(data, size, error);
  if (!spec) return std::nullopt;
  return files::PathOf(*spec, error);
}

}  // namespace lumora::platform::aliases
