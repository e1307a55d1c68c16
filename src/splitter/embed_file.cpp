/*
 * Writes an HTML text file with one embed tag for each node file the Splitter made. WriteEmbedFile
 * puts the comment resource first, then a tag per list element, with the hotspots read from the
 * node's atom container. Failures travel as exceptions, and EmbedWriter's destructor then removes
 * the partly written file, so Finish must be the last step.
 */
#include "splitter/embed_file.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <string>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/file_object.h"
#include "model/sample_record.h"
#include "splitter/atom_access.h"
#include "splitter/node_file_record.h"
#include "splitter/split_names.h"

namespace vrx::splitter {
namespace {

using lumora::FourCharCode;

constexpr lumora::AtomRef kRoot = lumora::kParentIsContainer;
constexpr std::int16_t kCommentResourceId = -19560;
constexpr std::int32_t kUrlLimit = 255;
constexpr std::int8_t kWritePermission = 2;

// Owns the output file for the length of one write. Unless Finish has succeeded, destruction
// deletes the file.
class EmbedWriter {
 public:
  explicit EmbedWriter(const lumora::FileSpec& spec) : file_(spec) {}
  ~EmbedWriter() {
    // Going away after a failure, or after Finish closed the file: a close
    // that fails now (the rest of the text not written either) must not
    // throw out of a destructor.
    try {
      file_.Close();
    } catch (const ResultCode&) {
    }
    if (!finished_) file_.Delete();
  }

  void Open() {
    file_.CreateFile(FourCharCode("R*ch"), FourCharCode("TEXT"), -1);
    file_.OpenDataFork(kWritePermission);
  }
  void Put(const std::string& text) {
    if (text.empty()) return;
    std::int32_t count = std::int32_t(text.size());
    file_.Write(text.data(), count);
    // The count is compared after the write, so that a short write ends in an error rather than in
    // a truncated file.
    if (count != std::int32_t(text.size())) throw ResultCode{lumora::kIOErr};
  }
  void Finish() {
    // The flag is set only after the close: if closing throws, the destructor still deletes the
    // file.
    file_.Close();
    finished_ = true;
  }

 private:
  model::FileObject file_;
  bool finished_ = false;
};

// The comment resource's text, or empty when it cannot be had.
std::string CommentText() {
  // The comment is optional: when the resource is missing or cannot be loaded, the tags are
  // written without it. The text is copied before the handle is released.
  lumora::Handle h = host::GetResourceOfType(FourCharCode("TEXT"), kCommentResourceId);
  if (!h || host::LastResourceError() != 0) return {};
  host::LoadResourceData(h);
  std::string text;
  if (host::LastResourceError() == 0 && *h)
    text.assign(*h, std::size_t(host::GetHandleBlockSize(h)));
  host::ReleaseResourceHandle(h);
  // Written as text: up to a zero byte, if the resource holds one.
  const std::size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The pieces one hotspot adds to a tag.
std::string HotspotPieces(lumora::AtomContainer info, lumora::AtomRef parent, std::int32_t index) {
  // For a hotspot with id 12 and a URL, the piece is a tab, HotSpot12=, the quoted URL and a line
  // end. The number is the atom's id, not its index.
  lumora::AtomId id = 0;
  const lumora::AtomRef hotspot =
      host::FindChildAtomByIndex(info, parent, FourCharCode("hots"), index, &id);
  if (!hotspot) return {};
  std::string out = "\tHotSpot" + std::to_string(std::int32_t(id)) + "=\"";
  const AtomData hsin = ChildData(info, hotspot, FourCharCode("hsin"), kFirstId);
  if (!hsin) return out;
  // The hotspot's type is the field at offset 4. Data too short for it reads as 0, which matches
  // neither case.
  const lumora::OSType type = ReadU32(hsin, 4);
  if (type == FourCharCode("url ")) {
    if (const AtomData url = ChildData(info, hotspot, FourCharCode("url "), kFirstId)) {
      // The limit and the cut at a zero byte apply to the raw URL, before escaping, so an entity
      // is never cut in half.
      std::string text(url.bytes, std::size_t(std::min(url.size, kUrlLimit)));
      const std::size_t end = text.find('\0');
      if (end != std::string::npos) text.resize(end);
      out += AttributeText(text) + "\"\n";
    }
  } else if (type == FourCharCode("undf")) {
    out += "undefined\"\n";
  }
  return out;
}

std::string Tag(const NodeFileRecord& record, bool showController) {
  std::string out = "\n<EMBED SRC=\"" + AttributeText(record.fileName) + "\" ";
  // Sizes are 16.16 fixed point: 0x01400000 gives 320. The controller adds 16 pixels to the
  // height, so 240 becomes 256.
  const std::int32_t width = record.width >> 16;
  const std::int32_t height = (record.height >> 16) + (showController ? 16 : 0);
  out += "WIDTH=" + std::to_string(width) + " HEIGHT=" + std::to_string(height) + " \n";
  lumora::AtomContainer info = record.nodeSample ? record.nodeSample->data : nullptr;
  if (info) {
    const lumora::AtomRef parent =
        host::FindChildAtomById(info, kRoot, FourCharCode("hspa"), kFirstId);
    const std::int32_t count =
        parent ? host::CountChildAtoms(info, parent, FourCharCode("hots")) : 0;
    // Child indexes start at 1; a container without a 'hspa' atom gives a count of 0 and a tag
    // without hotspots.
    for (std::int32_t i = 1; i <= count; ++i) out += HotspotPieces(info, parent, i);
  }
  out += showController ? "\tCONTROLLER=true>" : "\tCONTROLLER=false>";
  out += "</EMBED>\n";
  return out;
}

}  // namespace

// Input is read once and the output built apart, so the ampersand of an inserted entity is not
// escaped again.
std::string AttributeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

void WriteEmbedFile(const lumora::FileSpec& folder, const model::ElementList& nodeFiles,
                    const std::string& outputStem, bool showController) {
  EmbedWriter writer(SpecInFolder(folder, EmbedFileName(outputStem)));
  writer.Open();
  writer.Put(CommentText());
  // Elements are numbered from 1, and one that cannot be fetched is skipped. An empty list leaves
  // a file with the comment alone.
  for (std::uint32_t i = 1; i <= nodeFiles.count; ++i) {
    NodeFileRecord record{};
    if (!nodeFiles.GetElement(std::int32_t(i), &record)) continue;
    // The name is read as a C string in Tag, so the local copy is given a terminator even when the
    // field is full.
    record.fileName[sizeof record.fileName - 1] = 0;
    writer.Put(Tag(record, showController));
  }
  writer.Finish();
}

}  // namespace vrx::splitter
