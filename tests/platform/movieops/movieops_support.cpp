/*
 * Makes the inputs of the movie tests and reads back their results. Media files come from running
 * ffmpeg, and what a file holds is learnt from the text that ffprobe or ffmpeg prints. A program
 * that fails gives an empty list or string, not a test failure, so callers check for that before
 * going on. Descriptions are packed as bytes in a vector first and then copied into a new handle,
 * which is the caller's to dispose.
 */
#include "movieops_support.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/ops.h"
#include "files/file_table.h"
#include "support/run.h"

namespace movieops_test {

namespace ops = lumora::platform::ops;
using testing_support::Run;

// A path that yields no spec gives a value-initialised FileSpec, with no error reported here.
lumora::FileSpec SpecFor(const std::string& path) {
  auto spec = lumora::platform::files::SpecForPath(path);
  return spec ? *spec : lumora::FileSpec{};
}

// A file that can't be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> MakeJpegFrames(const std::string& dir, int n, int w, int h) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  auto r = Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                "testsrc=size=" + size + ":rate=10", "-frames:v", std::to_string(n), "-q:v", "3",
                dir + "/f%d.jpg"});
  std::vector<std::string> paths;
  if (r.status != 0) return paths;
  // The paths are not looked up in the directory but follow ffmpeg's numbering, which starts at 1:
  // n = 3 gives f1.jpg, f2.jpg and f3.jpg.
  for (int i = 1; i <= n; ++i) paths.push_back(dir + "/f" + std::to_string(i) + ".jpg");
  return paths;
}

std::string MakeFourTrackMovie(const std::string& dir) {
  {
    // The inner block closes the stream, so the subtitles are on disk before ffmpeg opens them.
    std::ofstream srt(dir + "/subs.srt");
    srt << "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n2\n00:00:01,000 --> 00:00:01,700\nWorld\n";
  }
  const std::string out = dir + "/four.mov";
  // The four -map options fix the track order: both videos, then sound, then text. Tests that ask
  // for a track by index rely on it.
  auto r = Run({"ffmpeg",
                "-y",
                "-v",
                "error",
                "-nostdin",
                "-f",
                "lavfi",
                "-i",
                "testsrc=size=160x120:rate=10:duration=2",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=96x64:rate=5:duration=2",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=22050:duration=2",
                "-i",
                dir + "/subs.srt",
                "-map",
                "0",
                "-map",
                "1",
                "-map",
                "2",
                "-map",
                "3",
                "-c:v:0",
                "mjpeg",
                "-c:v:1",
                "mpeg4",
                "-c:a",
                "aac",
                "-c:s",
                "mov_text",
                "-f",
                "mov",
                out});
  return r.status == 0 ? out : std::string();
}

std::vector<Stream> Probe(const std::string& path) {
  auto r = Run({"ffprobe", "-v", "error", "-show_entries",
                "stream=codec_type,codec_tag_string,nb_frames,duration", "-of", "csv=p=0", path});
  std::vector<Stream> streams;
  if (r.status != 0) return streams;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The order of the fields is ffprobe's: codec_type, codec_tag_string, duration, nb_frames.
    std::vector<std::string> f;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) f.push_back(cell);
    // A row with fewer than four cells is skipped, since all four are read below.
    if (f.size() < 4) continue;
    Stream s;
    s.type = f[0];
    s.tag = f[1];
    // std::stod would throw on "N/A", so an unknown value becomes -1, as does the frame count.
    s.duration = f[2] == "N/A" ? -1 : std::stod(f[2]);
    s.frames = f[3] == "N/A" ? -1 : std::stoll(f[3]);
    streams.push_back(s);
  }
  return streams;
}

// videoIndex counts from 0 among the video streams only. Failure gives an empty string, so two
// failed runs would compare equal unless the caller checks.
std::string FrameMd5(const std::string& path, int videoIndex) {
  auto r = Run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map",
                "0:v:" + std::to_string(videoIndex), "-f", "framemd5", "-"});
  if (r.status != 0) return "";
  std::string hashes;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the text after the last comma is kept. Timestamps drop out, so equal frames match even
    // where their timing differs.
    hashes += line.substr(line.rfind(',') + 1) + "\n";
  }
  return hashes;
}

lumora::Handle HandleWith(const std::vector<std::uint8_t>& bytes) {
  lumora::Handle h = ops::NewHandleBlock(lumora::BlockSize(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::vector<std::uint8_t> BytesOf(lumora::Handle h) {
  const auto n = std::size_t(ops::GetHandleBlockSize(h));
  // With a size of 0 the handle is not dereferenced.
  return n ? std::vector<std::uint8_t>(*h, *h + n) : std::vector<std::uint8_t>{};
}

namespace {
// Callers name T because it sets how many bytes are written, and at + sizeof(T) must lie within b.
// memcpy allows unaligned offsets and keeps host byte order.
template <class T>
void Put(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
}  // namespace

lumora::Handle NewImageDescription(lumora::OSType codec, int w, int h, std::uint32_t dataSize) {
  std::vector<std::uint8_t> d(86, 0);
  Put<std::uint32_t>(d, 0, 86);
  Put<std::uint32_t>(d, 4, codec);
  Put<std::uint16_t>(d, 14, 1);
  Put<std::uint32_t>(d, 20, lumora::FourCharCode("lumo"));
  Put<std::uint32_t>(d, 28, 0x200);
  Put<std::int16_t>(d, 32, std::int16_t(w));
  Put<std::int16_t>(d, 34, std::int16_t(h));
  // 72.0 in 16.16 fixed point, 0x00480000.
  Put<std::int32_t>(d, 36, 72 << 16);
  Put<std::int32_t>(d, 40, 72 << 16);
  Put<std::uint32_t>(d, 44, dataSize);
  Put<std::int16_t>(d, 48, 1);
  // A Pascal string: the length byte, then four characters at 51 to 54; the zeros up to 81 pad the
  // field.
  d[50] = 4;
  std::memcpy(&d[51], "JPEG", 4);
  Put<std::int16_t>(d, 82, 24);
  Put<std::int16_t>(d, 84, -1);
  return HandleWith(d);
}

lumora::Handle NewPlainDescription(lumora::OSType format, const std::vector<std::uint8_t>& rest) {
  std::vector<std::uint8_t> d(16, 0);
  // The size counts the 16-byte header too: 4 bytes of rest give 20.
  Put<std::uint32_t>(d, 0, std::uint32_t(16 + rest.size()));
  Put<std::uint32_t>(d, 4, format);
  Put<std::uint16_t>(d, 14, 1);
  d.insert(d.end(), rest.begin(), rest.end());
  return HandleWith(d);
}

}  // namespace movieops_test
