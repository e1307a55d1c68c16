/*
 * Writes a finished node movie from its temporary file to its final file, through the Flattener
 * component or the host's flatten operation as the settings choose. ExportNodeMovie first refuses
 * final names it must not write to, then opens the temporary movie, exports it, and closes and
 * deletes it after success as well as after a thrown ResultCode. Call packs the parameters for the
 * Flattener's selectors.
 */
#include "splitter/node_movie_export.h"

#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <initializer_list>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/file_object.h"
#include "model/movie_object.h"
#include "splitter/split_names.h"

namespace vrx::splitter {
namespace {

constexpr std::int32_t kFlattenFlags = 9;
constexpr std::int32_t kCreationFlags = std::int32_t(0x90000000u);
constexpr std::int16_t kSystemScript = -2;
constexpr std::int8_t kReadPermission = 1;

lumora::ComponentResult Call(lumora::ComponentInstance instance, std::int16_t selector,
                             std::initializer_list<lumora::Word> params) {
  // A list may hold at most eight words; paramSize counts bytes, not words.
  lumora::ComponentRequest<8> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance, &request.head);
}

// A Flattener instance for one export; nothing is written when none opens.
void ExportThroughFlattener(const NodeExportSettings& settings, const lumora::FileSpec& file,
                            lumora::Movie movie) {
  // Asked before the component can create the file. After a failed export only a file that was not
  // there before is deleted, so an older file of that name is not removed.
  const bool existedBefore = model::FileExists(file);
  lumora::ComponentInstance instance = nullptr;
  if (!settings.flattener || host::OpenComponentInstance(settings.flattener, &instance) != 0 ||
      !instance)
    return;
  if (settings.flattenerSettings)
    Call(instance, lumora::kMovieExportSetSettingsSelect,
         {lumora::ToWord(settings.flattenerSettings)});
  const lumora::ComponentResult result = Call(instance, lumora::kMovieExportToFileSelect,
                                              {lumora::ToWord(&file), lumora::ToWord(movie),
                                               lumora::Word(0), lumora::Word(0), lumora::Word(0)});
  host::CloseComponentInstance(instance);
  if (result != 0 && !existedBefore) {
    // A failed export must leave no half-made node file behind.
    lumora::FileSpec remnant = file;
    host::DeleteFileEntry(&remnant);
  }
  ThrowResult(result);
}

}  // namespace

void ExportNodeMovie(model::MovieObject& temporary, const std::string& finalName,
                     const NodeExportSettings& settings) {
  try {
    const lumora::FileSpec final = SpecInFolder(temporary.spec, finalName);
    // Both refusals come before anything is opened or written. With overwriting off, a final file
    // that exists, the source movie's own included, already fails here with kFileBusyErr; the next
    // test matters when overwriting is on.
    if (!settings.overwriteFiles && model::FileExists(final))
      throw ResultCode{lumora::kFileBusyErr};
    if (settings.sourceFile && SameFileSpec(*settings.sourceFile, final))
      throw ResultCode{lumora::kParamErr};
    temporary.OpenMovie(kReadPermission);
    if (settings.useFlattener) {
      ExportThroughFlattener(settings, final, temporary.movie);
    } else {
      std::int16_t resourceId = -1;
      host::FlattenMovieToFile(temporary.movie, kFlattenFlags, &final, lumora::FourCharCode("TVOD"),
                               kSystemScript, kCreationFlags, &resourceId, nullptr);
      ThrowResult(host::LastMovieError());
    }
  } catch (const ResultCode&) {
    // Reached also by the refusals before OpenMovie, so CloseMovie is then called on a movie this
    // function has not opened.
    temporary.CloseMovie();
    temporary.Delete();
    throw;
  }
  temporary.CloseMovie();
  temporary.Delete();
}

}  // namespace vrx::splitter
