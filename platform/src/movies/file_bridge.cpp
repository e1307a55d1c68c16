/*
 * Forwards the movie code's file questions to the files, aliases and data handler code, so that
 * movie code deals in paths and result codes. Lookups that yield an optional path are turned into
 * a result code plus an output that is written only on success.
 */
#include "movies/file_bridge.h"

#include <lumora/result_codes.h>
#include <sys/stat.h>

#include "aliases/alias_record.h"
#include "datahandlers/data_handler_internal.h"
#include "files/file_refs.h"
#include "files/file_table.h"

namespace lumora::platform::movies {

// If the lookup gives no path but also no error, kFileNotFoundErr is returned, so kNoErr means
// that *path was set.
OSErr PathForSpec(const FileSpec& spec, std::string* path) {
  OSErr error = kNoErr;
  auto p = files::PathOf(spec, &error);
  if (!p) return error ? error : kFileNotFoundErr;
  *path = *p;
  return kNoErr;
}

std::optional<FileSpec> SpecForFilePath(const std::string& path) {
  return files::SpecForPath(path);
}

OSErr AliasTargetPath(const Bytes& alias, std::string* path) {
  OSErr error = kNoErr;
  auto p = aliases::ResolveAliasPath(alias.data(), alias.size(), &error);
  if (!p) return error ? error : kCouldNotResolveDataRefErr;
  *path = *p;
  return kNoErr;
}

Bytes AliasRecordForPath(const std::string& path) {
  auto spec = files::SpecForPath(path);
  if (!spec) return {};
  return aliases::MakeAliasRecord(*spec);
}

// Compares device and inode numbers rather than text, so hard links and symbolic links to one file
// match. If either path cannot be examined the answer is false, even for two equal strings.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OSErr WithDataForkRef(std::int16_t ref,
                      const std::function<OSErr(int fd, const std::string& path, bool canWrite,
                                                std::int64_t& mark)>& use) {
  // The mark is handed on by reference, so a change made by `use` moves the open file's own
  // position.
  return files::WithOpenFile(
      ref, [&](files::OpenFile& f) { return use(f.fd, f.path, f.canWrite, f.mark); });
}

OSErr DataHandlerFilePath(DataHandler handler, std::string* path) {
  return datahandlers::TargetPath(handler, path);
}

}  // namespace lumora::platform::movies
