/*
 * Builds the constant tables through which the three export components find the handler of a
 * request. Each table joins one array for the negative selectors with blocks that start at 0x00,
 * 0x80 and 0x100. An entry's position is its selector, so a gap has to be filled with kNone and no
 * line may be dropped or moved. The CanDoSelector entries name the very table that holds them,
 * which works because the header declares the tables before the arrays are defined.
 */
#include "frame/component_tables.h"

#include "flattener/flattener_requests.h"
#include "frame/handler_adapter.h"
#include "objectcompressor/object_compressor_requests.h"
#include "splitter/splitter_requests.h"

namespace vrx::frame {
namespace {

namespace fl = vrx::flattener;
namespace sp = vrx::splitter;
namespace oc = vrx::objectcompressor;

// The handler word of this entry is -1, for which DispatchRequest answers kBadComponentSelector
// and TableCanDo answers 0, the same as for a selector that lies past the end of its block.
constexpr const SelectorEntry& kNone = kUnimplementedEntry;

// Selector 0x00 is the only entry of block 0 and is not implemented.
const SelectorEntry kBlock0[] = {kNone};

// Selectors 0x100 and 0x101 of the Flattener and the Splitter.
const SelectorEntry kBlock2[] = {kNone, kNone};

// The index is the selector plus 6, so GetVersion at -4 stands at index 2. FindEntry checks no
// count for this array and relies on its having kNegativeEntryCount entries, which the array bound
// fixes.
const SelectorEntry kFlattenerNegative[kNegativeEntryCount] = {
    kNone,                                                               // -6
    kNone,                                                               // -5
    HandlerEntry<&GetVersion<kFlattenerVersion>, kLayoutStorageOnly>(),  // -4
    HandlerEntry<&CanDoSelector<kFlattenerTable>, kLayoutShort>(),       // -3
    HandlerEntry<&fl::CloseInstance, kLayoutOne>(),                      // -2
    HandlerEntry<&fl::OpenInstance, kLayoutOne>(),                       // -1
};

// The index is the selector minus 0x80, so ValidateMovie at 0x8B stands at index 11. A layout's
// name counts the arguments after the storage: ExportToFile with kLayoutFive takes six parameters
// in all, and a handler with another number fails to compile in HandlerEntry.
const SelectorEntry kFlattenerBlock1[] = {
    kNone,                                                   // 0x80
    HandlerEntry<&fl::ExportToFile, kLayoutFive>(),          // 0x81
    kNone,                                                   // 0x82
    kNone,                                                   // 0x83
    HandlerEntry<&fl::SetProgressCallback, kLayoutTwo>(),    // 0x84
    kNone,                                                   // 0x85
    HandlerEntry<&fl::RunSettingsDialog, kLayoutFive>(),     // 0x86
    kNone,                                                   // 0x87
    HandlerEntry<&fl::ExportToDataReference, kLayoutSix>(),  // 0x88
    kNone,                                                   // 0x89
    kNone,                                                   // 0x8A
    HandlerEntry<&fl::ValidateMovie, kLayoutThree>(),        // 0x8B
    HandlerEntry<&fl::GetSettings, kLayoutOne>(),            // 0x8C
    HandlerEntry<&fl::SetSettings, kLayoutOne>(),            // 0x8D
    HandlerEntry<&fl::GetFileExtension, kLayoutOne>(),       // 0x8E
    kNone,                                                   // 0x8F
    HandlerEntry<&fl::GetSourceMediaType, kLayoutOne>(),     // 0x90
};

// CanDoSelector must name the Splitter's own table here. Another component's table would compile
// just as well and would then report that component's selectors as supported.
const SelectorEntry kSplitterNegative[kNegativeEntryCount] = {
    kNone,                                                              // -6
    kNone,                                                              // -5
    HandlerEntry<&GetVersion<kSplitterVersion>, kLayoutStorageOnly>(),  // -4
    HandlerEntry<&CanDoSelector<kSplitterTable>, kLayoutShort>(),       // -3
    HandlerEntry<&sp::CloseInstance, kLayoutOne>(),                     // -2
    HandlerEntry<&sp::OpenInstance, kLayoutOne>(),                      // -1
};

// SetProgressCallback, GetFileExtension and GetSourceMediaType are the Flattener's handlers. They
// receive the Splitter's storage, so a change to what they read or write there has to suit both
// components; for SetProgressCallback the shared ExporterGlobals head provides this.
const SelectorEntry kSplitterBlock1[] = {
    kNone,                                                   // 0x80
    HandlerEntry<&sp::ExportToFile, kLayoutFive>(),          // 0x81
    kNone,                                                   // 0x82
    kNone,                                                   // 0x83
    HandlerEntry<&fl::SetProgressCallback, kLayoutTwo>(),    // 0x84
    kNone,                                                   // 0x85
    HandlerEntry<&sp::RunSettingsDialog, kLayoutFive>(),     // 0x86
    kNone,                                                   // 0x87
    HandlerEntry<&sp::ExportToDataReference, kLayoutSix>(),  // 0x88
    kNone,                                                   // 0x89
    kNone,                                                   // 0x8A
    HandlerEntry<&sp::ValidateMovie, kLayoutThree>(),        // 0x8B
    HandlerEntry<&sp::GetSettings, kLayoutOne>(),            // 0x8C
    HandlerEntry<&sp::SetSettings, kLayoutOne>(),            // 0x8D
    HandlerEntry<&fl::GetFileExtension, kLayoutOne>(),       // 0x8E
    kNone,                                                   // 0x8F
    HandlerEntry<&fl::GetSourceMediaType, kLayoutOne>(),     // 0x90
};

// The version and the table are template arguments, so each component gets its own instance of
// GetVersion and CanDoSelector although the code is shared. Neither of them reads the instance
// storage.
const SelectorEntry kObjectCompressorNegative[kNegativeEntryCount] = {
    kNone,                                                                      // -6
    kNone,                                                                      // -5
    HandlerEntry<&GetVersion<kObjectCompressorVersion>, kLayoutStorageOnly>(),  // -4
    HandlerEntry<&CanDoSelector<kObjectCompressorTable>, kLayoutShort>(),       // -3
    HandlerEntry<&oc::CloseInstance, kLayoutOne>(),                             // -2
    HandlerEntry<&oc::OpenInstance, kLayoutOne>(),                              // -1
};

// This component also fills 0x89, 0x8A and 0x8F, which the other two leave unimplemented. It has
// its own SetProgressCallback and GetSourceMediaType, while GetFileExtension is still the
// Flattener's.
const SelectorEntry kObjectCompressorBlock1[] = {
    kNone,                                                   // 0x80
    HandlerEntry<&oc::ExportToFile, kLayoutFive>(),          // 0x81
    kNone,                                                   // 0x82
    kNone,                                                   // 0x83
    HandlerEntry<&oc::SetProgressCallback, kLayoutTwo>(),    // 0x84
    kNone,                                                   // 0x85
    HandlerEntry<&oc::RunSettingsDialog, kLayoutFive>(),     // 0x86
    kNone,                                                   // 0x87
    HandlerEntry<&oc::ExportToDataReference, kLayoutSix>(),  // 0x88
    HandlerEntry<&oc::ExportFromSources, kLayoutTwo>(),      // 0x89
    HandlerEntry<&oc::AddSource, kLayoutSix>(),              // 0x8A
    HandlerEntry<&oc::ValidateMovie, kLayoutThree>(),        // 0x8B
    HandlerEntry<&oc::GetSettings, kLayoutOne>(),            // 0x8C
    HandlerEntry<&oc::SetSettings, kLayoutOne>(),            // 0x8D
    HandlerEntry<&fl::GetFileExtension, kLayoutOne>(),       // 0x8E
    HandlerEntry<&oc::GetShortTypeString, kLayoutOne>(),     // 0x8F
    HandlerEntry<&oc::GetSourceMediaType, kLayoutOne>(),     // 0x90
};

// The length comes from the array's type, so the counts in the tables follow the arrays by
// themselves, and a plain pointer is refused at compile time.
template <class T, std::size_t N>
constexpr std::int16_t CountOf(const T (&)[N]) {
  return static_cast<std::int16_t>(N);
}

// Selectors 0x80 to 0x90 make 17 entries. A lost or doubled line would shift the later handlers
// onto wrong selectors; this check catches a changed count, but not two lines that were swapped.
static_assert(CountOf(kFlattenerBlock1) == 17 && CountOf(kSplitterBlock1) == 17 &&
              CountOf(kObjectCompressorBlock1) == 17);

}  // namespace

// The initialisers follow the field order of SelectorTable, each count directly before its block.
// Block 2 has two entries, so 0x100 finds a not-implemented marker and 0x102 finds no entry;
// DispatchRequest refuses both.
const SelectorTable kFlattenerTable{
    kFlattenerNegative, CountOf(kBlock0), kBlock0, CountOf(kFlattenerBlock1),
    kFlattenerBlock1,   CountOf(kBlock2), kBlock2};

// Only the negative array and block 1 differ from the Flattener's table; blocks 0 and 2 are the
// same arrays.
const SelectorTable kSplitterTable{
    kSplitterNegative, CountOf(kBlock0), kBlock0, CountOf(kSplitterBlock1),
    kSplitterBlock1,   CountOf(kBlock2), kBlock2};

// The Object Compressor has no block 2.
const SelectorTable kObjectCompressorTable{kObjectCompressorNegative,
                                           CountOf(kBlock0),
                                           kBlock0,
                                           CountOf(kObjectCompressorBlock1),
                                           kObjectCompressorBlock1,
                                           0,
                                           nullptr};

}  // namespace vrx::frame
