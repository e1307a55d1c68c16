// Test images, picture comparisons and a minimal one-track movie writer, so
// that ffmpeg can decode the samples our compressors make.
#pragma once

#include <lumora/image_compression.h>
#include <lumora/imaging_types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace codec_tests {

// A 32-bit ARGB pixel map with its own pixels.
class TestImage {
 public:
  TestImage(int width, int height, int rowPadding = 0);
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  // A smooth picture with edges and a disc that moves with `frame`.
  void Paint(int frame = 0);
  void Clear(std::uint32_t argb = 0);

  lumora::PixMapHandle handle() { return &mapPtr_; }
  lumora::PixMap& map() { return map_; }
  const std::uint8_t* pixels() const { return pixels_.data(); }
  std::uint8_t* pixels() { return pixels_.data(); }
  int rowBytes() const { return rowBytes_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, rowBytes_;
  std::vector<std::uint8_t> pixels_;
  lumora::PixMap map_{};
  lumora::PixMap* mapPtr_ = &map_;
};

// Peak signal-to-noise ratio over the red, green and blue bytes of two ARGB
// pictures (infinity when equal).
double Psnr(const std::uint8_t* a, int strideA, const std::uint8_t* b, int strideB, int width,
            int height);
// Largest difference of any byte (alpha included).
int MaxDifference(const std::uint8_t* a, int strideA, const std::uint8_t* b, int strideB, int width,
                  int height);

// A handle of the platform, disposed at the end of its scope.
struct OwnedHandle {
  lumora::Handle h = nullptr;
  explicit OwnedHandle(lumora::Handle handle) : h(handle) {}
  explicit OwnedHandle(const std::vector<std::uint8_t>& bytes);
  ~OwnedHandle();
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
};

// A 32-bit off-screen image of the platform, disposed at the end of its scope.
struct OffscreenPort {
  lumora::GWorldPtr world = nullptr;
  lumora::PixMapHandle pm = nullptr;
  int width, height;
  OffscreenPort(int w, int h);
  ~OffscreenPort();
  OffscreenPort(const OffscreenPort&) = delete;
  OffscreenPort& operator=(const OffscreenPort&) = delete;
  std::uint8_t* pixels() const;
  int rowBytes() const;
};

// Draws `from` over all of `to` through a decompression sequence of this
// accuracy (begun, one frame, ended), as a preview's blur does.
void DrawBySequence(const OffscreenPort& from, const OffscreenPort& to, std::uint32_t accuracy);

// What libswscale makes of `from` at `to`'s size with these flags (rows of
// to.width x 4 bytes); empty when it has no context for them.
std::vector<std::uint8_t> LibswscaleScaled(const OffscreenPort& from, const OffscreenPort& to,
                                           int flags);

// The description handle's bytes, as they lie in memory (host order).
std::vector<std::uint8_t> DescriptionBytes(lumora::ImageDescriptionHandle h);

// Writes a movie of one video track holding these samples, all with the
// given description, one frame per 1/15 s. `sync` marks key frames (empty:
// all are).
void WriteMovie(const std::string& path, const std::vector<std::uint8_t>& description,
                const std::vector<std::vector<std::uint8_t>>& samples,
                const std::vector<bool>& sync = {});

// Decodes every frame of a movie with ffmpeg into ARGB rows (width x 4 bytes
// each). Extra arguments go before the output options (for instance a scale
// filter). Fails the test when ffmpeg does.
std::vector<std::vector<std::uint8_t>> FfmpegDecodeArgb(const std::string& path, int width,
                                                        int height,
                                                        const std::vector<std::string>& extra = {});

}  // namespace codec_tests
