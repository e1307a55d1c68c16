// Which files the chooser lists: those whose type is among the types asked
// for and that the caller's filter does not hide.
#pragma once

#include <lumora/chooser.h>
#include <lumora/types.h>

#include <cstdint>

namespace lumora::platform::chooser {

struct ListingRule {
  ChooserFilterProc filter = nullptr;
  std::int16_t typeCount = -1;  // -1: every type
  const OSType* types = nullptr;

  // True when the file is listed (the type list first, then the filter).
  bool Lists(const FileSpec& spec) const;
  // What offering this file gives: kChooserChose when it is a listed
  // regular file, kChooserHidden when it is not listed, kChooserMissing
  // when it is no regular file.
  std::int32_t Offer(const FileSpec& spec) const;
};

bool IsRegularFile(const FileSpec& spec);

}  // namespace lumora::platform::chooser
