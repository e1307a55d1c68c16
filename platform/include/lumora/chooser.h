// The file chooser (ChooseFileWithPreview): the record its filter procedure
// is given for every candidate file, and the scripted answers and outcomes
// through which runs without a person drive it.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora {

// What the chooser tells the filter about one candidate file.
struct ChooserFileInfo {
  FileSpec file;    // file.name is the file's name, length-prefixed
  OSType fileType;  // 0 when the file carries no type
  OSType creator;   // 0 when the file carries no creator
};

// The filter procedure: true hides the file, false lists it.
using ChooserFilterProc = Boolean (*)(const ChooserFileInfo* file);

// Answers of SetScriptedChooserAnswer.
inline constexpr std::int32_t kScriptedChooserNone = 0;    // no script: ask a terminal or fail
inline constexpr std::int32_t kScriptedChooserChoose = 1;  // offer this file
inline constexpr std::int32_t kScriptedChooserCancel = 2;  // the person cancels

// What the last ChooseFileWithPreview did (LastChooserOutcome).
inline constexpr std::int32_t kChooserNotAsked = 0;   // not called yet
inline constexpr std::int32_t kChooserChose = 1;      // a listed file was chosen
inline constexpr std::int32_t kChooserCancelled = 2;  // the person cancelled
inline constexpr std::int32_t kChooserHidden = 3;     // the offered file is not listed
inline constexpr std::int32_t kChooserMissing = 4;    // the offered file does not exist
inline constexpr std::int32_t kChooserNoAnswer = 5;   // no script and no terminal

}  // namespace lumora
