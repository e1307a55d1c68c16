/*
 * Makes small movies with ffmpeg, asks ffprobe and ffmpeg what a file holds, compares two movie
 * models field by field, and finds and patches atoms in a movie held as bytes. The external
 * programs run through Run, and a nonzero status becomes an empty string, an empty list or an
 * error text, which callers have to check for. Byte-level tests load a file, locate an atom with
 * Find, and pass that offset plus a field offset to Get32 or Put32. Those two do not check bounds,
 * so a result of npos must be ruled out first.
 */
#include "movie_fixtures.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/run.h"

namespace movieformat_test {
namespace {

using testing_support::Run;

// The output path must be the last argument: it is what comes back on success. An empty string
// means that ffmpeg failed.
std::string MakeWith(const std::vector<std::string>& args) {
  // "-y" overwrites an earlier output without asking, and "-nostdin" keeps ffmpeg from reading the
  // test's standard input.
  std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = Run(argv);
  return r.status == 0 ? argv.back() : std::string();
}

// The value of "key": in one JSON object's text, quotes removed.
std::string Field(const std::string& block, const std::string& key) {
  // The quotes and the colon are part of the search text, so "duration" cannot match inside
  // "duration_ts".
  std::string needle = "\"" + key + "\":";
  std::size_t at = block.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  while (at < block.size() && block[at] == ' ') ++at;
  std::size_t end = at;
  // A quoted value ends at the next quote and a bare one at a comma, a line end or a brace, so
  // both "nb_frames": "20" and "duration_ts": 20480 give plain digits.
  if (at < block.size() && block[at] == '"') {
    end = block.find('"', at + 1);
    return block.substr(at + 1, end - at - 1);
  }
  while (end < block.size() && block[end] != ',' && block[end] != '\n' && block[end] != '}') ++end;
  return block.substr(at, end - at);
}

// An absent field gives -1, the same value ProbedStream starts with. Text that does not start with
// a number makes stoll throw.
long long Number(const std::string& text) {
  return text.empty() ? -1 : std::stoll(text);
}

}  // namespace

std::string MakeFourTrackMovie(const std::string& dir) {
  {
    // The inner block closes the stream, so the subtitles are on disk before ffmpeg opens them.
    std::ofstream srt(dir + "/subs.srt");
    // The text leaves a gap from 0.8 s to 1.0 s between the two subtitles.
    srt << "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n2\n00:00:01,000 --> 00:00:01,700\nWorld\n";
  }
  // The order of the "-map" options sets the track order, and tests rely on it in paths: track 1
  // is mjpeg, 2 is mpeg4 with B-frames, 3 is the audio and 4 the text. At 10 and 5 frames a second
  // for 2 seconds, the video tracks get about 20 and 10 frames.
  return MakeWith({"-f",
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
                   "-bf:v:1",
                   "2",
                   "-c:a",
                   "aac",
                   "-c:s",
                   "mov_text",
                   "-f",
                   "mov",
                   dir + "/four.mov"});
}

std::string MakePngPcmTimecodeMovie(const std::string& dir) {
  return MakeWith({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=8:duration=1", "-f", "lavfi", "-i",
                   "sine=sample_rate=8000:duration=1", "-c:v", "png", "-c:a", "pcm_s16le",
                   "-timecode", "01:00:00:00", "-f", "mov", dir + "/pngpcm.mov"});
}

std::string ProbeTimecode(const std::string& path) {
  // The "default=nw=1:nk=1" format prints bare values, one to a line, without section headers or
  // key names.
  auto r = Run({"ffprobe", "-v", "error", "-show_entries", "stream_tags=timecode", "-of",
                "default=nw=1:nk=1", path});
  std::string tc = r.status == 0 ? r.out : "";
  // More than one stream can carry the tag, so the first line is taken. Without a line end, find
  // gives npos and substr keeps the whole text.
  return tc.substr(0, tc.find('\n'));
}

std::vector<ProbedStream> Probe(const std::string& path) {
  // "-count_packets" makes ffprobe read through the file; without it there is no nb_read_packets
  // to compare with the sample table's count.
  auto r = Run({"ffprobe", "-v", "error", "-show_streams", "-count_packets", "-of", "json", path});
  std::vector<ProbedStream> streams;
  if (r.status != 0) return streams;
  // Each stream object starts at its "index" key.
  std::size_t at = r.out.find("\"index\":");
  while (at != std::string::npos) {
    // Starts one past the current key, or the same key would be found again and the loop would not
    // end.
    std::size_t next = r.out.find("\"index\":", at + 1);
    // A stream's text runs up to the next stream's key, and the last one takes the rest. Cutting
    // here keeps Field from picking up a value of the following stream.
    std::string block = r.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    ProbedStream s;
    s.codecType = Field(block, "codec_type");
    s.codecTag = Field(block, "codec_tag_string");
    s.frames = Number(Field(block, "nb_frames"));
    s.packets = Number(Field(block, "nb_read_packets"));
    s.durationTs = Number(Field(block, "duration_ts"));
    std::string tb = Field(block, "time_base");
    // Takes the part after the slash, so "1/12800" gives 12800. Without a slash the denominator
    // stays -1.
    if (tb.find('/') != std::string::npos) s.timeBaseDen = Number(tb.substr(tb.find('/') + 1));
    streams.push_back(s);
    at = next;
  }
  return streams;
}

std::string VideoFrameMd5(const std::string& path, int videoIndex) {
  // "0:v:N" counts among the video streams of the file, from 0, not among all its streams.
  auto r = Run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map",
                "0:v:" + std::to_string(videoIndex), "-f", "framemd5", "-"});
  // Returns the reason in place of hashes, so a failed comparison in a test shows why.
  if (r.status != 0) return "ffmpeg failed: " + r.err;
  std::istringstream in(r.out);
  std::string line, hashes;
  // Lines that start with '#' are the header. The lines kept carry each frame's timestamps and
  // size beside its hash, so a change in timing shows up as well as a change in the picture.
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') hashes += line + "\n";
  return hashes;
}

namespace {

template <typename T>
std::string Compare(const std::string& what, const T& a, const T& b) {
  if (a == b) return "";
  std::ostringstream s;
  s << what << " differs";
  // The unary plus turns character-sized integers into int, so they print as numbers and not as
  // characters. Strings and vectors are only said to differ.
  if constexpr (std::is_arithmetic_v<T>) s << ": " << +a << " vs " << +b;
  return s.str();
}

// Returns from the function that uses it at the first difference, and reads a variable called
// prefix that must be in scope there. The do-while makes it act as one statement.
#define DIFF(what, x, y)                                           \
  do {                                                             \
    std::string d = Compare(std::string(prefix) + what, (x), (y)); \
    if (!d.empty()) return d;                                      \
  } while (0)

bool SameMatrix(const lumora::MatrixRecord& a, const lumora::MatrixRecord& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a.matrix[i][j] != b.matrix[i][j]) return false;
  return true;
}

// Items are compared in order, so the same items in another order count as a difference.
std::string UserData(const std::string& prefix,
                     const std::vector<lumora::platform::movies::UserDataItemModel>& a,
                     const std::vector<lumora::platform::movies::UserDataItemModel>& b) {
  // The counts come first: once they are equal, the loop can index both lists by the size of one.
  DIFF("user data count", a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    DIFF("user data type", a[i].type, b[i].type);
    DIFF("user data bytes", a[i].data, b[i].data);
  }
  return "";
}

}  // namespace

// Stops at the first difference, and each list's length is compared before its elements are
// indexed. Creation times are not among the fields compared, so a test that cares has to check
// them itself.
std::string FirstDifference(const MovieModel& a, const MovieModel& b, bool withPlacement) {
  const char* prefix = "movie ";
  DIFF("time scale", a.timeScale, b.timeScale);
  DIFF("duration", a.duration, b.duration);
  DIFF("rate", a.preferredRate, b.preferredRate);
  DIFF("volume", a.preferredVolume, b.preferredVolume);
  // SameMatrix gives a bool, so a mismatch reads "movie matrix differs: 0 vs 1" and does not show
  // the entries.
  DIFF("matrix", SameMatrix(a.matrix, b.matrix), true);
  DIFF("poster", a.posterTime, b.posterTime);
  DIFF("preview", a.previewTime, b.previewTime);
  DIFF("selection", a.selectionDuration, b.selectionDuration);
  DIFF("next track id", a.nextTrackId, b.nextTrackId);
  DIFF("track count", a.tracks.size(), b.tracks.size());
  if (auto d = UserData(prefix, a.userData, b.userData); !d.empty()) return d;
  for (std::size_t t = 0; t < a.tracks.size(); ++t) {
    const auto& x = a.tracks[t];
    const auto& y = b.tracks[t];
    std::string p = "track " + std::to_string(t + 1) + " ";
    // The prefix only points into p, which lives until the end of this track's turn; the next turn
    // sets it again before any comparison.
    prefix = p.c_str();
    DIFF("id", x.id, y.id);
    DIFF("flags", x.flags, y.flags);
    DIFF("layer", x.layer, y.layer);
    DIFF("alternate group", x.alternateGroup, y.alternateGroup);
    DIFF("volume", x.volume, y.volume);
    DIFF("matrix", SameMatrix(x.matrix, y.matrix), true);
    DIFF("width", x.width, y.width);
    DIFF("height", x.height, y.height);
    DIFF("edit count", x.edits.size(), y.edits.size());
    for (std::size_t e = 0; e < x.edits.size(); ++e) {
      DIFF("edit duration", x.edits[e].trackDuration, y.edits[e].trackDuration);
      DIFF("edit media time", x.edits[e].mediaTime, y.edits[e].mediaTime);
      DIFF("edit rate", x.edits[e].rate, y.edits[e].rate);
    }
    DIFF("reference count", x.references.size(), y.references.size());
    for (std::size_t r = 0; r < x.references.size(); ++r) {
      DIFF("reference type", x.references[r].type, y.references[r].type);
      DIFF("reference ids", x.references[r].trackIds, y.references[r].trackIds);
    }
    if (auto d = UserData(p, x.userData, y.userData); !d.empty()) return d;
    const auto& m = x.media;
    const auto& n = y.media;
    DIFF("handler", m.handlerType, n.handlerType);
    DIFF("handler name", m.handlerName, n.handlerName);
    DIFF("media time scale", m.timeScale, n.timeScale);
    DIFF("media duration", m.duration, n.duration);
    DIFF("language", m.language, n.language);
    DIFF("quality", m.quality, n.quality);
    DIFF("media info header", m.mediaInfoHeader, n.mediaInfoHeader);
    DIFF("media info header type", m.mediaInfoHeaderType, n.mediaInfoHeaderType);
    DIFF("sample descriptions", m.sampleDescriptions, n.sampleDescriptions);
    if (auto d = UserData(p + "media ", m.userData, n.userData); !d.empty()) return d;
    // Left out for a flattened copy, whose samples sit at other offsets and may be reached through
    // other data references.
    if (withPlacement) {
      DIFF("data ref count", m.dataRefs.size(), n.dataRefs.size());
      for (std::size_t r = 0; r < m.dataRefs.size(); ++r) {
        DIFF("data ref type", m.dataRefs[r].type, n.dataRefs[r].type);
        DIFF("data ref flags", m.dataRefs[r].flags, n.dataRefs[r].flags);
        DIFF("data ref data", m.dataRefs[r].data, n.dataRefs[r].data);
      }
    }
    DIFF("sample count", m.samples.size(), n.samples.size());
    for (std::size_t s = 0; s < m.samples.size(); ++s) {
      std::string q = p + "sample " + std::to_string(s + 1) + " ";
      prefix = q.c_str();
      const auto& i = m.samples[s];
      const auto& j = n.samples[s];
      DIFF("size", i.size, j.size);
      DIFF("duration", i.duration, j.duration);
      DIFF("composition offset", i.compositionOffset, j.compositionOffset);
      DIFF("description", i.descriptionIndex, j.descriptionIndex);
      DIFF("sync", i.sync, j.sync);
      if (withPlacement) {
        DIFF("offset", i.offset, j.offset);
        DIFF("data ref", i.dataRefIndex, j.dataRefIndex);
      }
      // The sample's string q is destroyed at the end of this turn, so the prefix goes back to the
      // track's string and is not left dangling.
      prefix = p.c_str();
    }
  }
  return "";
}

#undef DIFF

std::uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
  // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a first byte of
  // 0x80 or more would be shifted into the sign bit. The bytes 00 00 01 2C give 300.
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  // Storing into a byte keeps the low 8 bits, so 0x12345678 is written as 12 34 56 78.
  b[at] = v >> 24;
  b[at + 1] = v >> 16;
  b[at + 2] = v >> 8;
  b[at + 3] = v;
}

// Header offset of the atom at a path such as "moov/trak#2/mdia/minf/stbl/stsz"
// (#n: the n-th atom of that type among its siblings). Plain 32-bit sizes only,
// which is what ffmpeg writes inside 'moov'.
std::size_t Find(const std::vector<unsigned char>& b, const std::string& path) {
  // The range searched is the whole file at first and shrinks to the body of the atom found for
  // each part of the path.
  std::size_t begin = 0, end = b.size();
  std::istringstream parts(path);
  std::string part;
  std::size_t found = std::string::npos;
  while (std::getline(parts, part, '/')) {
    int wanted = 1;
    if (auto hash = part.find('#'); hash != std::string::npos) {
      wanted = std::stoi(part.substr(hash + 1));
      part = part.substr(0, hash);
    }
    // Cleared for every part; otherwise a missing child would return the offset of its parent.
    found = std::string::npos;
    // A full 8-byte header has to fit in the range before its size and type are read.
    for (std::size_t at = begin; at + 8 <= end;) {
      std::uint64_t size = Get32(b, at);
      if (size == 1) size = (std::uint64_t(Get32(b, at + 8)) << 32) | Get32(b, at + 12);
      // A size of 0 means that the atom runs to the end of the range.
      if (size == 0) size = end - at;
      // The count goes down only when the type matches, because && skips the right side otherwise.
      // For "trak#3" it goes 3, 2, 1, 0 and stops at the third track, whatever lies between.
      if (std::string(b.begin() + at + 4, b.begin() + at + 8) == part && --wanted == 0) {
        found = at;
        break;
      }
      // A size smaller than the header cannot lead to a next sibling, so the search ends here and
      // the part counts as not found.
      if (size < 8) break;
      at += size;
    }
    if (found == std::string::npos) return found;
    // Children start after the header, which takes 16 bytes when the size is a 64-bit one.
    begin = found + (Get32(b, found) == 1 ? 16 : 8);
    // 'stsd' and 'dref' have a version word and a count before their children.
    if (part == "stsd" || part == "dref") begin += 8;
    // Uses the 32-bit size field as it stands, so an atom with a 64-bit or zero size can be the
    // last part of a path but not a parent.
    end = found + Get32(b, found);
  }
  return found;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  // Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened gives an
  // empty vector.
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  // The stream closes when the function returns, so the bytes are handed over before a test opens
  // the file again.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace movieformat_test
