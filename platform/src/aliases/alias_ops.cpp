// Host operations of group 0x08: aliases and 'alis' data references.
#include <lumora/result_codes.h>

#include <cstring>

#include "aliases/alias_record.h"
#include "core/ops.h"
#include "memory/blocks.h"

namespace lumora::platform::ops {

namespace {

OSErr ToErr(std::int32_t code) {
  return static_cast<OSErr>(code);
}

// Shared body of the three makers below. The result is cleared before the arguments are checked,
// so a caller that passed a result pointer finds null there after a failure.
OSErr NewAliasHandle(const FileSpec* target, const FileSpec* fromFile, bool minimal, Handle* out) {
  if (out) *out = nullptr;
  if (!target || !out) return ToErr(kParamErr);
  OSErr err = 0;
  const auto record = aliases::MakeAliasRecord(*target, fromFile, minimal, &err);
  // An empty record is how MakeAliasRecord reports failure, with the reason in err.
  if (record.empty()) return err;
  Handle h = NewHandleBlock(static_cast<BlockSize>(record.size()));
  // The fallback keeps a null handle from being reported with code 0, which callers would take for
  // success.
  if (!h) return LastMemoryError() ? LastMemoryError() : ToErr(kMemFullErr);
  std::memcpy(*h, record.data(), record.size());
  *out = h;
  return kNoErr;
}

}  // namespace

// The two files come in the opposite order from NewAliasHandle's parameters.
OSErr NewAliasForFile(const FileSpec* fromFile, const FileSpec* target, AliasHandle* out) {
  return NewAliasHandle(target, fromFile, false, out);
}

OSErr NewMinimalAliasForFile(const FileSpec* target, AliasHandle* out) {
  return NewAliasHandle(target, nullptr, true, out);
}

// With no file to be relative to, the relative path is empty either way, so minimal changes just
// the flag bit in the record.
OSErr MakeAliasDataReference(const FileSpec* target, Handle* out, Boolean minimal) {
  return NewAliasHandle(target, nullptr, minimal != 0, out);
}

OSErr ResolveAliasToFileSpec(const FileSpec* fromFile, AliasHandle alias, FileSpec* out,
                             Boolean* changed) {
  if (changed) *changed = 0;
  if (!alias || !out) return ToErr(kParamErr);
  // The block supplies the byte count that bounds the parser; the bare handle does not carry one.
  memory::HandleBlock* block = memory::Lookup(alias);
  if (!block) return ToErr(kNilHandleErr);
  OSErr err = 0;
  bool moved = false;
  const auto spec =
      aliases::ResolveAliasRecord(reinterpret_cast<const std::uint8_t*>(block->data),
                                  static_cast<std::size_t>(block->size), fromFile, &moved, &err);
  if (!spec) return err;
  *out = *spec;
  if (changed) *changed = moved ? 1 : 0;
  return kNoErr;
}

OSErr GetAliasTargetPath(AliasHandle alias, char* buffer, std::int32_t size) {
  if (!alias || !buffer || size <= 0) return ToErr(kParamErr);
  memory::HandleBlock* block = memory::Lookup(alias);
  if (!block) return ToErr(kNilHandleErr);
  OSErr err = 0;
  const auto fields = aliases::ParseAliasRecord(reinterpret_cast<const std::uint8_t*>(block->data),
                                                static_cast<std::size_t>(block->size), &err);
  if (!fields) return err;
  // The extra byte is the terminating zero: a path of 10 bytes needs a size of at least 11. A
  // buffer that is too small is left untouched, not filled with a cut path.
  if (fields->path.size() + 1 > static_cast<std::size_t>(size)) return ToErr(kParamErr);
  std::memcpy(buffer, fields->path.c_str(), fields->path.size() + 1);
  return kNoErr;
}

}  // namespace lumora::platform::ops
