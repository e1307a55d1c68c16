/*
 * Reads a flattened movie back and resolves the tracks and node sample that the tests inspect.
 * Whatever is absent stays null or empty, so callers must check before use.
 */
#include "flatten_check.h"

#include "support/run.h"

namespace flatten_test {

// With a 1000-byte moov, a 992-byte free atom and mdat at 1992, the reserve is 2000. An mdat size
// of 0 means it runs to the end of the file.
Reserve ReserveOf(const MovieLayout& layout) {
  Reserve r;
  if (!layout.ok || layout.top.size() != 3) return r;
  const TopAtom& moov = layout.top[0];
  const TopAtom& free = layout.top[1];
  const TopAtom& mdat = layout.top[2];
  if (moov.type != "moov" || free.type != "free" || mdat.type != "mdat" || mdat.size != 0) return r;
  r.movieEnd = moov.size;
  r.reserve = mdat.offset + 8;
  r.ok = free.offset == moov.size && free.offset + free.size == mdat.offset;
  return r;
}

Flattened ReadFlattened(const std::string& path) {
  Flattened f;
  f.bytes = ReadAll(path);
  f.layout = ReadLayout(f.bytes);
  f.reserve = ReserveOf(f.layout);
  f.world = f.layout.FirstWithHandler("orvi");
  f.node = f.layout.FirstWithHandler("pano");
  if (f.node) {
    // A copy, because looking up a missing key with [] inserts an empty entry.
    auto refs = f.node->references;
    if (!refs["imgt"].empty()) f.image = f.layout.Track(refs["imgt"][0]);
    if (!refs["hott"].empty()) f.hotspot = f.layout.Track(refs["hott"][0]);
    if (f.node->samples.size() == 1) {
      const SampleSpan s = f.node->samples[0];
      // A sample reaching past the end of the file leaves nodeSample empty.
      if (s.offset + s.size <= f.bytes.size())
        f.nodeSample.assign(f.bytes.begin() + long(s.offset),
                            f.bytes.begin() + long(s.offset + s.size));
    }
  }
  return f;
}

vrx::flattener::PreviewSettings DefaultPreview() {
  vrx::flattener::PreviewSettings p{};
  p.divisor = 4;
  p.compression = {lumora::FourCharCode("jpeg"), 0, 0, 0x100};
  p.blur = 1;
  p.importImage = 0;
  return p;
}

int ProbeStatus(const std::string& path) {
  return testing_support::Run({"ffprobe", "-v", "error", "-show_streams", path}).status;
}

std::vector<Bytes> PreviewReferenceAtoms(const Bytes& nodeSample) {
  std::vector<Bytes> found;
  for (const ContainerAtom& a : RootAtoms(nodeSample))
    if (a.type == "tref") found.push_back(a.data);
  return found;
}

}  // namespace flatten_test
