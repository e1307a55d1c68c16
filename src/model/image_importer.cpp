/*
 * Turns each importer operation into a component request: a small wrapper picks the selector and
 * packs its arguments as words, and Request sends them and throws on a nonzero result. The
 * constructor opens one importer instance, which the later calls share until the destructor closes
 * it. Draw sends its settings first and the parameterless draw request last.
 */
#include "model/image_importer.h"

#include <lumora/component_call.h>
#include <lumora/graphics_import.h>
#include <lumora/words.h>

#include <cstring>
#include <initializer_list>

#include "host/binding.h"
#include "host/host_ops.h"
#include "host/result_code.h"

namespace vrx::model {
namespace {

// One request to the importer, its parameters as words in order; a nonzero
// result is thrown.
void Request(lumora::ComponentInstance importer, std::int16_t selector,
             std::initializer_list<lumora::Word> params) {
  // The record has room for two parameter words, so a list passed here may hold at most two; the
  // longest one below carries the port and the device.
  lumora::ComponentRequest<2> request{};
  request.head.what = selector;
  // The size is in bytes, not words: a request without parameters sends 0, and one with two sends
  // twice the size of a Word.
  request.head.paramSize = std::uint8_t(params.size() * sizeof(lumora::Word));
  std::size_t i = 0;
  for (lumora::Word w : params) request.params[i++] = w;
  ThrowResult(host::CallComponentSlot(&request.head, importer));
}

// The importer's requests under the names the drawing code speaks.
void GetImageNaturalBounds(lumora::ComponentInstance importer, lumora::Rect* bounds) {
  Request(importer, lumora::kGetImageNaturalBoundsSelect, {lumora::ToWord(bounds)});
}
void SetImporterDestination(lumora::ComponentInstance importer, lumora::GWorldPtr port,
                            lumora::GDHandle device) {
  Request(importer, lumora::kSetImporterDestinationSelect,
          {lumora::ToWord(port), lumora::ToWord(device)});
}
void SetImporterBoundsRect(lumora::ComponentInstance importer, const lumora::Rect* bounds) {
  Request(importer, lumora::kSetImporterBoundsRectSelect, {lumora::ToWord(bounds)});
}
void SetImporterSourceRect(lumora::ComponentInstance importer, const lumora::Rect* source) {
  Request(importer, lumora::kSetImporterSourceRectSelect, {lumora::ToWord(source)});
}
void SetImporterQuality(lumora::ComponentInstance importer, std::uint32_t quality) {
  Request(importer, lumora::kSetImporterQualitySelect, {lumora::ToWord(quality)});
}
void DrawImportedImage(lumora::ComponentInstance importer) {
  Request(importer, lumora::kDrawImportedImageSelect, {});
}

}  // namespace

ImageImporter::ImageImporter(const lumora::FileSpec& file) {
  std::memcpy(&imageSpec, &file, sizeof imageSpec);
  const lumora::OSErr result = host::OpenImporterForFile(&imageSpec, &importer);
  if (result != 0) {
    // A constructor that throws never gets its destructor run, so an instance handed back along
    // with an error has to be closed here.
    if (importer) host::CloseComponentInstance(importer);
    importer = nullptr;
    ThrowResult(result);
  }
}

ImageImporter::~ImageImporter() {
  if (importer) host::CloseComponentInstance(importer);
}

void ImageImporter::GetNaturalBounds(lumora::Rect& bounds) {
  GetImageNaturalBounds(importer, &bounds);
}

void ImageImporter::Draw(const lumora::Rect& sourceRectangle,
                         const lumora::Rect& destinationRectangle, std::uint32_t quality) {
  lumora::GWorldPtr port = nullptr;
  lumora::GDHandle device = nullptr;
  // The port is looked up on every call, so the picture goes to whichever port is current when
  // Draw runs, not when the importer was opened.
  host::GetCurrentGWorld(&port, &device);
  SetImporterDestination(importer, port, device);
  SetImporterBoundsRect(importer, &destinationRectangle);
  SetImporterSourceRect(importer, &sourceRectangle);
  SetImporterQuality(importer, quality);
  DrawImportedImage(importer);
}

}  // namespace vrx::model
