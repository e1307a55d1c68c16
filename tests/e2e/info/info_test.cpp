// vrexport info against ffprobe on a movie that ffmpeg wrote, its JSON and
// text forms, and its failures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Run;
using testing_support::RunVrexport;

// Writes a two-second movie with four tracks: two of video, one of sound, one of subtitles. The
// -map options fix their order, which the tests rely on when they index tracks. If ffmpeg fails
// the result is an empty string, which each caller asserts against.
std::string MakeMovie(const testing_support::TempDir& dir) {
  {
    // The inner block closes the stream, so the subtitles are on disk before ffmpeg reads them.
    std::ofstream srt(dir / "subs.srt");
    srt << "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n2\n00:00:01,000 --> 00:00:01,700\nWorld\n";
  }
  const std::string out = dir / "four.mov";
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
                dir / "subs.srt",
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

// The text after "key": in a line of JSON, up to the next ',' or '}' (quotes removed).
std::string Field(const std::string& line, const std::string& key) {
  // The needle includes the colon and one space, so this depends on how vrexport lays out its
  // JSON. A missing key gives an empty string.
  const std::string needle = "\"" + key + "\": ";
  std::size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  // An array is returned with its brackets and inner commas, as in ["jpeg"], and ends at the first
  // closing bracket.
  if (line[at] == '[') return line.substr(at, line.find(']', at) - at + 1);
  // If neither end character follows, the length becomes huge and substr stops at the end of the
  // line.
  return line.substr(at, line.find_first_of(",}", at) - at);
}

struct Probed {
  std::string type;
  double duration;
  long long frames;
};

// Asks ffprobe for one comma-separated row per stream, without the section name, and reads the
// cells in the order type, duration, frames. A cell that is not a number makes stod or stoll
// throw, which fails the test.
std::vector<Probed> Probe(const std::string& path) {
  auto r = Run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration,nb_frames",
                "-of", "csv=p=0", path});
  std::vector<Probed> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string type, duration, frames;
    std::getline(cells, type, ',');
    std::getline(cells, duration, ',');
    std::getline(cells, frames, ',');
    out.push_back({type, std::stod(duration), std::stoll(frames)});
  }
  return out;
}

TEST(Info, AgreesWithFfprobeOnEveryTrack) {
  testing_support::TempDir dir;
  const std::string movie = MakeMovie(dir);
  ASSERT_FALSE(movie.empty());
  auto r = RunVrexport({"info", "--json", movie});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> tracks;
  double timeScale = 0;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // A track is expected to fill one line of the JSON, so the line itself serves as the track's
    // record for Field.
    if (line.find("\"mediaType\"") != std::string::npos) tracks.push_back(line);
    // Position 2 accepts the key just behind an indent of two characters, so a time scale further
    // along a track's line is not taken for the movie's.
    if (line.find("\"timeScale\"") == 2) timeScale = std::stod(Field(line, "timeScale"));
  }
  // The durations below are divided by this value, so a scale that was not found must stop the
  // test here.
  ASSERT_GT(timeScale, 0);
  const auto probed = Probe(movie);
  ASSERT_EQ(tracks.size(), probed.size());
  ASSERT_EQ(tracks.size(), 4u);
  // Pairs the media handlers in the movie with ffprobe's names. A handler not listed leaves kind
  // empty, and the comparison fails.
  const std::pair<const char*, const char*> kinds[] = {
      {"vide", "video"}, {"soun", "audio"}, {"text", "subtitle"}};
  // In track order, these are the sample description types for the mjpeg, mpeg4, aac and mov_text
  // encoders chosen in MakeMovie.
  const char* codecs[] = {"[\"jpeg\"]", "[\"mp4v\"]", "[\"mp4a\"]", "[\"text\"]"};
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE(tracks[i]);
    const std::string type = Field(tracks[i], "mediaType");
    std::string kind;
    for (const auto& k : kinds)
      if (type == k.first) kind = k.second;
    EXPECT_EQ(kind, probed[i].type);
    EXPECT_EQ(std::stoll(Field(tracks[i], "sampleCount")), probed[i].frames);
    // Track durations are in units of the movie's time scale: at 1000 units a second, 2000 units
    // are 2 s, and the tolerance is 2 units.
    EXPECT_NEAR(std::stod(Field(tracks[i], "trackDuration")) / timeScale, probed[i].duration,
                0.002);
    EXPECT_EQ(Field(tracks[i], "codecs"), codecs[i]);
    // IDs are expected to count from 1 in file order.
    EXPECT_EQ(Field(tracks[i], "id"), std::to_string(i + 1));
    // ffmpeg keeps every track's media in the movie's own file.
    EXPECT_NE(Field(tracks[i], "dataRefs").find("\"self\": true"), std::string::npos);
  }
  EXPECT_EQ(Field(tracks[0], "width"), "160");
  EXPECT_EQ(Field(tracks[1], "height"), "64");
}

TEST(Info, TextNamesTracksAndUserData) {
  testing_support::TempDir dir;
  const std::string movie = MakeMovie(dir);
  ASSERT_FALSE(movie.empty());
  auto r = RunVrexport({"info", movie});
  ASSERT_EQ(r.status, 0) << r.err;
  // The 20 samples are the first video's 10 frames a second over 2 seconds. The user data text
  // stops at the opening quote, so it accepts any type there.
  for (const char* expected : {"4 tracks", "track 1: 'vide', enabled, 160x120", "track 3: 'soun'",
                               "codecs mp4v", "20 samples", "user data '", "data in this file"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST(Info, TellsWhetherTheMovieAtomComesFirst) {
  testing_support::TempDir dir;
  const std::string movie = MakeMovie(dir);
  ASSERT_FALSE(movie.empty());
  const std::string fast = dir / "fast.mov";
  // Copies the streams without encoding them again; +faststart makes ffmpeg move the movie atom
  // ahead of the media, the difference the two cases below look for.
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", movie, "-map", "0",
                                  "-c", "copy", "-movflags", "+faststart", fast})
                .status,
            0);
  struct Case {
    std::string path;
    const char* json;
    const char* text;
  };
  const Case cases[] = {{movie, "\"fastStart\": false", "movie atom after the media"},
                        {fast, "\"fastStart\": true", "movie atom first (fast start)"}};
  for (const Case& c : cases) {
    auto json = RunVrexport({"info", "--json", c.path});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"type\": \"moov\""), std::string::npos);
    auto text = RunVrexport({"info", c.path});
    EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
  }
}

TEST(Info, FailuresNameTheFile) {
  testing_support::TempDir dir;
  {
    // The block closes the file before vrexport opens it.
    std::ofstream junk(dir / "junk.mov");
    junk << "this is not a movie";
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 1 goes with files that cannot be read as movies, 2 with a wrong command line. Messages
  // are matched as parts of the error output, so the missing directory's case requires the path
  // but leaves the reason open.
  const Case cases[] = {
      {{"info", dir / "none.mov"}, 1, "info: " + (dir / "none.mov") + ": no such file"},
      {{"info", dir / "junk.mov"}, 1, "info: " + (dir / "junk.mov") + ": malformed movie file"},
      {{"info", dir / "nodir/x.mov"}, 1, "info: " + (dir / "nodir/x.mov")},
      {{"info"}, 2, "name a movie file"},
      {{"info", "--bogus", "x"}, 2, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    auto r = RunVrexport(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
