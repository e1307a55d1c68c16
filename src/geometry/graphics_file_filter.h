// Which files the preview image chooser lists: exactly those that some
// installed graphics importer ('grip') reads, judged by the file's type or,
// for importers that identify files by name, by the file name's extension.
#pragma once

#include <lumora/chooser.h>
#include <lumora/types.h>

#include <cstdint>

namespace vrx::geometry {

// True hides the file, false lists it. `name` is length-prefixed. With no
// graphics importer installed every file is hidden.
bool HideNonGraphicsFile(const std::uint8_t* name, lumora::OSType fileType);

// The chooser's filter procedure over HideNonGraphicsFile.
lumora::Boolean GraphicsFileFilter(const lumora::ChooserFileInfo* file);

}  // namespace vrx::geometry
