/*
 * Draws an image file into a graphics port, with component calls turned by ImporterEntry into
 * methods of a GraphicsImporter. The open call makes the object and keeps it as the instance's
 * storage, which comes back with later calls until the close call deletes it. A data file has to
 * be set before anything that needs the image, and setting one drops the earlier image and both
 * rectangles. Decoding waits until the size or the pixels are needed, and its result is kept for
 * later calls. Drawing scales the source rectangle to the bounds rectangle as ARGB and blits that
 * into the port.
 */
#include "importers/graphics_importer.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <lumora/graphics_import.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "core/ops.h"
#include "files/file_table.h"
#include "graphics/current_port.h"
#include "graphics/painter.h"
#include "graphics/port.h"

namespace lumora::platform::importers {
namespace {

// A rectangle turned inside out counts as empty too, so the accepted ones have positive width and
// height.
bool IsEmpty(const Rect& r) {
  return r.bottom <= r.top || r.right <= r.left;
}

// Each threshold belongs to the better filter: 0x200, the importer's default, is bilinear, while
// 0x1FF is still fast bilinear.
int FilterFor(std::uint32_t quality) {
  if (quality >= 0x300) return SWS_BICUBIC;
  if (quality >= 0x200) return SWS_BILINEAR;
  return SWS_FAST_BILINEAR;
}

}  // namespace

// All checks come before the first change, so a refused file leaves the previous one in use with
// its image and rectangles.
OSErr GraphicsImporter::SetDataFile(const FileSpec* file) {
  if (!file) return kParamErr;
  OSErr err = kNoErr;
  std::optional<std::string> path = files::PathOf(*file, &err);
  if (!path) return err ? err : kParamErr;
  std::vector<std::uint8_t> head;
  // 16 bytes are enough for SniffFormat, which looks at no more than the first 14.
  if (OSErr readErr = ReadFileHead(*path, 16, &head)) return readErr;
  std::optional<ImageFormat> found = SniffFormat(head.data(), head.size());
  if (!found || *found != format_) return kNoImporterErr;
  path_ = std::move(path);
  // EnsureDecoded trusts a kept image or error without looking at the path, so both must go with
  // the old file. The rectangles were measured against the old image; destination, quality and
  // mode stay.
  image_.reset();
  decodeError_ = kNoErr;
  bounds_.reset();
  source_.reset();
  return kNoErr;
}

// Reads the file again, so the answer is about its present content. Another format is no error:
// the call succeeds with *valid false. Only the leading bytes are tested, so a true answer does
// not promise that the image decodes.
OSErr GraphicsImporter::Validate(Boolean* valid) {
  if (!valid) return kParamErr;
  *valid = false;
  if (!path_) return kParamErr;
  std::vector<std::uint8_t> head;
  if (OSErr err = ReadFileHead(*path_, 16, &head)) return err;
  std::optional<ImageFormat> found = SniffFormat(head.data(), head.size());
  *valid = found && *found == format_;
  return kNoErr;
}

// The size queries, the source rectangle check and Draw share this one decode. A change of the
// file on disk goes unnoticed until SetDataFile is called again.
OSErr GraphicsImporter::EnsureDecoded() {
  if (!path_) return kParamErr;
  if (image_) return kNoErr;
  // A file whose content does not decode keeps failing the same way, so it is
  // not decoded again; other failures (memory, reading) may pass.
  if (decodeError_) return decodeError_;
  const OSErr err = DecodeImageFile(*path_, format_, &image_);
  if (err == kCodecBadDataErr || err == kCodecSizeErr) decodeError_ = err;
  return err;
}

OSErr GraphicsImporter::GetNaturalBounds(Rect* bounds) {
  if (!bounds) return kParamErr;
  // The narrowing below loses nothing, because DecodeImageFile refuses sides longer than 32767.
  if (OSErr err = EnsureDecoded()) return err;
  *bounds = Rect{0, 0, static_cast<std::int16_t>(image_->height()),
                 static_cast<std::int16_t>(image_->width())};
  return kNoErr;
}

// A null port is allowed and means whichever port is current when Draw runs.
OSErr GraphicsImporter::SetDestination(GWorldPtr port, GDHandle device) {
  if (port && !graphics::ResolvePort(port)) return kParamErr;
  port_ = port;
  device_ = device;
  return kNoErr;
}

OSErr GraphicsImporter::GetDestination(GWorldPtr* port, GDHandle* device) const {
  if (port) *port = port_;
  if (device) *device = device_;
  return kNoErr;
}

OSErr GraphicsImporter::SetBoundsRect(const Rect* bounds) {
  if (!bounds) return kParamErr;
  if (IsEmpty(*bounds)) return kEmptyRectErr;
  bounds_ = *bounds;
  return kNoErr;
}

// With no rectangle set this falls back to the natural size, so it may decode the file and return
// a decoding error.
OSErr GraphicsImporter::GetBoundsRect(Rect* bounds) {
  if (!bounds) return kParamErr;
  if (bounds_) {
    *bounds = *bounds_;
    return kNoErr;
  }
  return GetNaturalBounds(bounds);
}

OSErr GraphicsImporter::SetSourceRect(const Rect* source) {
  if (!source) return kParamErr;
  if (IsEmpty(*source)) return kEmptyRectErr;
  Rect natural{};
  // The limits come from the image, so a data file must be set first. For one 100 wide, a right
  // edge of 100 is accepted and 101 refused.
  if (OSErr err = GetNaturalBounds(&natural)) return err;
  if (source->top < 0 || source->left < 0 || source->bottom > natural.bottom ||
      source->right > natural.right)
    return kParamErr;
  source_ = *source;
  return kNoErr;
}

OSErr GraphicsImporter::GetSourceRect(Rect* source) {
  if (!source) return kParamErr;
  if (source_) {
    *source = *source_;
    return kNoErr;
  }
  return GetNaturalBounds(source);
}

OSErr GraphicsImporter::SetQuality(std::uint32_t quality) {
  if (quality > 0x400) return kParamErr;
  quality_ = quality;
  return kNoErr;
}

OSErr GraphicsImporter::GetQuality(std::uint32_t* quality) const {
  if (!quality) return kParamErr;
  *quality = quality_;
  return kNoErr;
}

OSErr GraphicsImporter::SetGraphicsMode(std::int32_t mode) {
  mode_ = mode;
  return kNoErr;
}

OSErr GraphicsImporter::Draw() {
  if (OSErr err = EnsureDecoded()) return err;
  Rect source{}, bounds{};
  if (OSErr err = GetSourceRect(&source)) return err;
  if (OSErr err = GetBoundsRect(&bounds)) return err;
  // Resolved at each draw, as the port may have been disposed since SetDestination accepted it.
  GWorldPtr target = port_ ? graphics::ResolvePort(port_) : graphics::CurrentPort();
  OpaqueGWorld* port = graphics::PortRecord(target);
  if (!port) return kParamErr;  // the destination was disposed
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Scale fills this with rows packed without padding, hence the row length of width * 4 given to
  // the blit.
  std::vector<std::uint8_t> argb;
  if (OSErr err = image_->Scale(source, width, height, FilterFor(quality_), &argb)) return err;
  graphics::Painter painter(*port);
  if (!painter.ok()) return kParamErr;
  painter.BlitARGB(argb.data(), width * 4, bounds);
  return kNoErr;
}

// Works in two steps: the first switch answers the calls that can do without an importer, the
// second those that need one.
ComponentResult ImporterEntry(ImageFormat format, ComponentParameters* params, Word storage) {
  const Word* p = ParamWords(params);
  const int n = ParamCount(params);
  auto* importer = reinterpret_cast<GraphicsImporter*>(storage);
  auto need = [&](int count) { return n >= count; };
  switch (params->what) {
    case kComponentOpenSelect: {
      if (!need(1)) return kParamErr;
      auto* made = new (std::nothrow) GraphicsImporter(format);
      if (!made) return kMemFullErr;
      // From here the instance's storage holds the only pointer to the importer, and the close
      // call frees it.
      ops::SetInstanceStorage(FromWord<ComponentInstance>(p[0]), ToWord(made));
      return kNoErr;
    }
    case kComponentCloseSelect:
      // Deleting null does nothing, so closing an instance whose open failed is harmless.
      delete importer;
      return kNoErr;
    case kComponentVersionSelect:
      return 0x00010000;
    case kComponentCanDoSelect: {
      // The result is read as yes or no, so a missing parameter answers 0; an error code would be
      // nonzero and look like yes.
      if (!need(1)) return 0;
      const auto selector = FromWord<std::int16_t>(p[0]);
      // Support is told by two ranges, so a selector added outside them must be added here as well
      // as to the switch.
      return (selector >= kSetImporterDataFileSelect && selector <= kValidateImporterFileSelect) ||
             (selector >= kComponentVersionSelect && selector <= kComponentOpenSelect);
    }
    default:
      break;
  }
  if (!importer) return kInvalidComponentErr;
  switch (params->what) {
    case kSetImporterDataFileSelect:
      // As in the cases below, the parameter count is checked before any word is read.
      return need(1) ? importer->SetDataFile(FromWord<const FileSpec*>(p[0])) : kParamErr;
    case kGetImageNaturalBoundsSelect:
      return need(1) ? importer->GetNaturalBounds(FromWord<Rect*>(p[0])) : kParamErr;
    case kSetImporterDestinationSelect:
      return need(2) ? importer->SetDestination(FromWord<GWorldPtr>(p[0]), FromWord<GDHandle>(p[1]))
                     : kParamErr;
    case kGetImporterDestinationSelect:
      return need(2)
                 ? importer->GetDestination(FromWord<GWorldPtr*>(p[0]), FromWord<GDHandle*>(p[1]))
                 : kParamErr;
    case kSetImporterBoundsRectSelect:
      return need(1) ? importer->SetBoundsRect(FromWord<const Rect*>(p[0])) : kParamErr;
    case kGetImporterBoundsRectSelect:
      return need(1) ? importer->GetBoundsRect(FromWord<Rect*>(p[0])) : kParamErr;
    case kSetImporterSourceRectSelect:
      return need(1) ? importer->SetSourceRect(FromWord<const Rect*>(p[0])) : kParamErr;
    case kGetImporterSourceRectSelect:
      return need(1) ? importer->GetSourceRect(FromWord<Rect*>(p[0])) : kParamErr;
    case kSetImporterQualitySelect:
      return need(1) ? importer->SetQuality(FromWord<std::uint32_t>(p[0])) : kParamErr;
    case kGetImporterQualitySelect:
      return need(1) ? importer->GetQuality(FromWord<std::uint32_t*>(p[0])) : kParamErr;
    case kSetImporterGraphicsModeSelect:
      return need(1) ? importer->SetGraphicsMode(FromWord<std::int32_t>(p[0])) : kParamErr;
    case kDrawImportedImageSelect:
      return importer->Draw();
    case kValidateImporterFileSelect:
      return need(1) ? importer->Validate(FromWord<Boolean*>(p[0])) : kParamErr;
    default:
      return kBadComponentSelector;
  }
}

}  // namespace lumora::platform::importers
