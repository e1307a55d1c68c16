/*
 * Makes the pictures, handles and movie files that the codec tests feed in, and measures what
 * comes out. TestImage and OffscreenPort supply 32-bit ARGB pixels; WriteMovie wraps compressed
 * samples in a QuickTime file, which FfmpegDecodeArgb turns back into frames for Psnr or
 * MaxDifference to compare. DrawBySequence and LibswscaleScaled scale the same source by two
 * routes, so their results can be held against each other. Several helpers report failures through
 * gtest and so belong inside a running test. Handles and offscreen worlds are freed by their
 * owners' destructors.
 */
#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "core/ops.h"
#include "support/run.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace codec_tests {

namespace ops = lumora::platform::ops;
namespace {

// Writes the high byte first, as movie files need on any machine: 600 becomes 00 00 02 58.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(std::uint8_t(v >> (8 * k)));
}
// Only the low 16 bits are kept.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
// Copies four characters without the terminator, so a shorter type must be padded with spaces, as
// in "url ".
void PutType(std::vector<std::uint8_t>& b, const char* t) {
  b.insert(b.end(), t, t + 4);
}

// An atom: its size is patched when it closes.
struct Atom {
  std::vector<std::uint8_t>& b;
  // An index rather than a pointer, because the vector may move its bytes as the atom's contents
  // are added.
  std::size_t start;
  Atom(std::vector<std::uint8_t>& bytes, const char* type) : b(bytes), start(bytes.size()) {
    Put32(b, 0);
    PutType(b, type);
  }
  // The size counts everything added since the start, including the 8 bytes of size and type, so
  // an empty atom says 8. Scopes set the nesting: an inner atom is destroyed first and its bytes
  // count towards the outer one.
  ~Atom() {
    const std::uint32_t size = std::uint32_t(b.size() - start);
    for (int k = 0; k < 4; ++k) b[start + k] = std::uint8_t(size >> (8 * (3 - k)));
  }
};

void PutMatrix(std::vector<std::uint8_t>& b) {
  // The identity matrix. The first two columns are 16.16 fixed point and the last is 2.30, so one
  // is 0x10000 in the former and 0x40000000 in the latter.
  const std::uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  for (std::uint32_t v : m) Put32(b, v);
}

// The 86-byte head turned into its big-endian file form; extensions follow as they are.
std::vector<std::uint8_t> FileFormOf(const std::vector<std::uint8_t>& d) {
  lumora::ImageDescription h;
  // Needs at least 86 bytes in d. Copying them into a struct avoids reading fields at unaligned
  // addresses.
  std::memcpy(&h, d.data(), 86);
  std::vector<std::uint8_t> b;
  // The fields written here also add up to 86 bytes, so the length in memory, extensions included,
  // is the right size for the file entry too.
  Put32(b, std::uint32_t(d.size()));
  Put32(b, h.cType);
  Put32(b, 0);
  Put16(b, 0);
  Put16(b, 1);  // data reference 1
  Put16(b, std::uint16_t(h.version));
  Put16(b, std::uint16_t(h.revisionLevel));
  Put32(b, h.vendor);
  Put32(b, h.temporalQuality);
  Put32(b, h.spatialQuality);
  Put16(b, std::uint16_t(h.width));
  Put16(b, std::uint16_t(h.height));
  Put32(b, std::uint32_t(h.hRes));
  Put32(b, std::uint32_t(h.vRes));
  Put32(b, std::uint32_t(h.dataSize));
  Put16(b, std::uint16_t(h.frameCount));
  b.insert(b.end(), h.name, h.name + 32);
  Put16(b, std::uint16_t(h.depth));
  Put16(b, std::uint16_t(h.clutID));
  b.insert(b.end(), d.begin() + 86, d.end());
  return b;
}

}  // namespace

// Puts a pixel map over pixels_, with rowPadding spare bytes after each row. The map keeps a bare
// pointer to the pixels, so pixels_ must not be resized afterwards.
TestImage::TestImage(int width, int height, int rowPadding)
    : width_(width), height_(height), rowBytes_(width * 4 + rowPadding) {
  pixels_.assign(std::size_t(rowBytes_) * height, 0);
  map_.baseAddr = reinterpret_cast<lumora::Ptr>(pixels_.data());
  // The flag shares a 16-bit field with the row length, so the length has to stay below the flag's
  // bit.
  map_.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | rowBytes_);
  // The sides are stored as signed 16-bit numbers, so neither may pass 32767.
  map_.bounds = lumora::Rect{0, 0, std::int16_t(height), std::int16_t(width)};
  map_.hRes = map_.vRes = 72 << 16;
  map_.pixelType = 16;
  map_.pixelSize = 32;
  map_.cmpCount = 3;
  map_.cmpSize = 8;
  map_.pixelFormat = 32;
}

// Paints colour ramps, a wave in blue, a disc and some hard-edged squares. The result depends only
// on the size and the frame number. The disc moves right by 2% of the width per frame: at width 64
// its centre is at 16 in frame 0 and at 22.4 in frame 5.
void TestImage::Paint(int frame) {
  const double cx = width_ * (0.25 + 0.02 * frame), cy = height_ * 0.5, r = height_ * 0.25;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = pixels_.data() + std::size_t(y) * rowBytes_;
    for (int x = 0; x < width_; ++x, p += 4) {
      double red = 255.0 * x / width_, green = 255.0 * y / height_;
      double blue = 128 + 100 * std::sin((x + 2 * y + 6 * frame) / 23.0);
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy < r * r) red = 250, green = 230 - 0.3 * y, blue = 40;
      // Comes after the disc so that the squares cut through it too. They are 32 pixels wide; a 64
      // by 48 image has just the one at the top left, as its other column and row sums are 1 and
      // 2.
      if ((x / 32 + y / 32) % 7 == 0) blue = 20;  // hard edges
      p[0] = 0xFF;
      // Converting a double outside the byte's range is undefined, so the values are clamped
      // first. The disc's green, for one, drops below zero from row 767 on.
      p[1] = std::uint8_t(std::clamp(red, 0.0, 255.0));
      p[2] = std::uint8_t(std::clamp(green, 0.0, 255.0));
      p[3] = std::uint8_t(std::clamp(blue, 0.0, 255.0));
    }
  }
}

// Writes the pixels only; padding after the rows keeps its bytes.
void TestImage::Clear(std::uint32_t argb) {
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = pixels_.data() + std::size_t(y) * rowBytes_;
    for (int x = 0; x < width_; ++x, p += 4) {
      p[0] = std::uint8_t(argb >> 24);
      p[1] = std::uint8_t(argb >> 16);
      p[2] = std::uint8_t(argb >> 8);
      p[3] = std::uint8_t(argb);
    }
  }
}

// Compares red, green and blue and skips alpha, the first byte of each pixel. sa and sb are the
// row lengths in bytes, so the two pictures may be padded differently. If every value is off by
// one, the mean square is 1 and the result is about 48.1 dB.
double Psnr(const std::uint8_t* a, int sa, const std::uint8_t* b, int sb, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 1; c < 4; ++c) {
        const double d =
            double(a[std::size_t(y) * sa + x * 4 + c]) - b[std::size_t(y) * sb + x * 4 + c];
        sum += d * d;
      }
  // Equal pictures would divide by zero below.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  const double mse = sum / (double(w) * h * 3);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

// Gives the largest difference of any single byte, alpha included, so one bad pixel shows that an
// average would hide. Zero means the pixels are identical; row padding is not looked at.
int MaxDifference(const std::uint8_t* a, int sa, const std::uint8_t* b, int sb, int w, int h) {
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
      worst =
          std::max(worst, std::abs(int(a[std::size_t(y) * sa + x]) - b[std::size_t(y) * sb + x]));
  return worst;
}

OwnedHandle::OwnedHandle(const std::vector<std::uint8_t>& bytes)
    : h(lumora::platform::ops::NewHandleBlock(lumora::BlockSize(bytes.size()))) {
  // An empty vector still gets a block, of size zero, but there is nothing to copy into it.
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
}

OwnedHandle::~OwnedHandle() {
  if (h) lumora::platform::ops::DisposeHandleBlock(h);
}

// Takes the length from idSize, so extensions after the head come along. The handle must really
// hold that many bytes.
std::vector<std::uint8_t> DescriptionBytes(lumora::ImageDescriptionHandle h) {
  lumora::ImageDescription head;
  std::memcpy(&head, *h, 86);
  return std::vector<std::uint8_t>(*h, *h + head.idSize);
}

// Writes a movie with one video track. An empty sync list leaves out the 'stss' atom, which in
// this format makes every sample a key frame; otherwise the list needs an entry for each sample.
void WriteMovie(const std::string& path, const std::vector<std::uint8_t>& description,
                const std::vector<std::vector<std::uint8_t>>& samples,
                const std::vector<bool>& sync) {
  lumora::ImageDescription head;
  std::memcpy(&head, description.data(), 86);
  const std::uint32_t count = std::uint32_t(samples.size());
  // 600 ticks a second and 40 ticks a sample make 15 frames a second, so 30 samples last 1200
  // ticks, or two seconds.
  const std::uint32_t timescale = 600, delta = 40;
  std::vector<std::uint8_t> mdat;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint8_t> file;
  // Layout: 'mdat' first (its header at 0), then 'moov'.
  std::size_t dataSize = 0;
  for (const auto& s : samples) dataSize += s.size();
  Put32(file, std::uint32_t(dataSize + 8));
  PutType(file, "mdat");
  for (const auto& s : samples) {
    // Noted before the sample is added, so it is the sample's own offset from the start of the
    // file. The first is 8, after the 'mdat' header; if that sample has 100 bytes, the second is
    // at 108.
    offsets.push_back(std::uint32_t(file.size()));
    file.insert(file.end(), s.begin(), s.end());
  }
  {
    Atom moov(file, "moov");
    {
      Atom mvhd(file, "mvhd");
      Put32(file, 0);
      Put32(file, 0);
      Put32(file, 0);
      Put32(file, timescale);
      Put32(file, count * delta);
      Put32(file, 0x10000);
      Put16(file, 0x100);
      file.insert(file.end(), 10, 0);
      PutMatrix(file);
      file.insert(file.end(), 24, 0);
      // The next free track number, since the only track is number 1.
      Put32(file, 2);
    }
    // This atom and the mdia, minf and stbl ones below stay open until the closing brace of moov,
    // and then close from the innermost outwards. The braces around the smaller atoms close those
    // early, so that they lie side by side.
    Atom trak(file, "trak");
    {
      Atom tkhd(file, "tkhd");
      Put32(file, 0x0000000F);
      Put32(file, 0);
      Put32(file, 0);
      Put32(file, 1);
      Put32(file, 0);
      Put32(file, count * delta);
      file.insert(file.end(), 8, 0);
      Put16(file, 0);
      Put16(file, 0);
      Put16(file, 0);
      Put16(file, 0);
      PutMatrix(file);
      // The track's size is 16.16 fixed point, hence the shift.
      Put32(file, std::uint32_t(head.width) << 16);
      Put32(file, std::uint32_t(head.height) << 16);
    }
    Atom mdia(file, "mdia");
    {
      Atom mdhd(file, "mdhd");
      Put32(file, 0);
      Put32(file, 0);
      Put32(file, 0);
      Put32(file, timescale);
      Put32(file, count * delta);
      Put16(file, 0);
      Put16(file, 0);
    }
    {
      Atom hdlr(file, "hdlr");
      Put32(file, 0);
      PutType(file, "mhlr");
      PutType(file, "vide");
      file.insert(file.end(), 12, 0);
      file.push_back(0);
    }
    Atom minf(file, "minf");
    {
      Atom vmhd(file, "vmhd");
      Put32(file, 1);
      file.insert(file.end(), 8, 0);
    }
    {
      // The three atoms in this block nest: 'url ' inside 'dref' inside 'dinf'. It is the data
      // reference 1 that FileFormOf names.
      Atom dinf(file, "dinf");
      Atom dref(file, "dref");
      Put32(file, 0);
      Put32(file, 1);
      Atom url(file, "url ");
      Put32(file, 1);  // self-contained
    }
    Atom stbl(file, "stbl");
    {
      Atom stsd(file, "stsd");
      Put32(file, 0);
      Put32(file, 1);
      const std::vector<std::uint8_t> entry = FileFormOf(description);
      file.insert(file.end(), entry.begin(), entry.end());
    }
    {
      Atom stts(file, "stts");
      Put32(file, 0);
      Put32(file, 1);
      Put32(file, count);
      Put32(file, delta);
    }
    if (!sync.empty()) {
      Atom stss(file, "stss");
      std::vector<std::uint32_t> keys;
      for (std::uint32_t i = 0; i < count; ++i)
        if (sync[i]) keys.push_back(i + 1);
      Put32(file, 0);
      Put32(file, std::uint32_t(keys.size()));
      for (std::uint32_t k : keys) Put32(file, k);
    }
    {
      Atom stsc(file, "stsc");
      Put32(file, 0);
      Put32(file, 1);
      // From chunk 1 on, each chunk holds one sample and uses description 1. That is why 'stco'
      // below can list one offset per sample.
      Put32(file, 1);
      Put32(file, 1);
      Put32(file, 1);
    }
    {
      Atom stsz(file, "stsz");
      Put32(file, 0);
      // Zero here says that the samples have no common size, so the table of sizes follows.
      Put32(file, 0);
      Put32(file, count);
      for (const auto& s : samples) Put32(file, std::uint32_t(s.size()));
    }
    {
      Atom stco(file, "stco");
      Put32(file, 0);
      Put32(file, count);
      for (std::uint32_t o : offsets) Put32(file, o);
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::vector<std::vector<std::uint8_t>> FfmpegDecodeArgb(const std::string& path, int width,
                                                        int height,
                                                        const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
  // The extra arguments go after the input, so ffmpeg applies them to the output.
  argv.insert(argv.end(), extra.begin(), extra.end());
  for (const char* a : {"-f", "rawvideo", "-pix_fmt", "argb", "-"}) argv.push_back(a);
  const testing_support::RunResult r = testing_support::Run(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  // Width and height must be above zero, or the loop below would never move on.
  const std::size_t frameSize = std::size_t(width) * height * 4;
  std::vector<std::vector<std::uint8_t>> frames;
  // Takes whole frames only; bytes left over at the end fail the remainder check after the loop.
  for (std::size_t pos = 0; pos + frameSize <= r.out.size(); pos += frameSize)
    frames.emplace_back(r.out.begin() + std::ptrdiff_t(pos),
                        r.out.begin() + std::ptrdiff_t(pos + frameSize));
  EXPECT_EQ(r.out.size() % frameSize, 0u);
  return frames;
}

OffscreenPort::OffscreenPort(int w, int h) : width(w), height(h) {
  const lumora::Rect r{0, 0, std::int16_t(h), std::int16_t(w)};
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &r, nullptr, nullptr, 0), 0);
  // The pixel map belongs to the world and goes away with it, so the destructor disposes of the
  // world alone.
  pm = ops::GetOffscreenPixelMap(world);
}

OffscreenPort::~OffscreenPort() {
  ops::DisposeOffscreen(world);
}

std::uint8_t* OffscreenPort::pixels() const {
  return reinterpret_cast<std::uint8_t*>((*pm)->baseAddr);
}

int OffscreenPort::rowBytes() const {
  // Goes through RowBytesOf because the field in the map carries a flag beside the length.
  return lumora::RowBytesOf(**pm);
}

// Draws one picture into another through a decompression sequence: the source is described as an
// uncompressed image, a matrix maps its bounds onto the target's, and a single frame is sent.
void DrawBySequence(const OffscreenPort& from, const OffscreenPort& to, std::uint32_t accuracy) {
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(from.pm, desc.h), 0);
  lumora::MatrixRecord m{};
  const lumora::Rect fromBounds{0, 0, std::int16_t(from.height), std::int16_t(from.width)};
  const lumora::Rect toBounds{0, 0, std::int16_t(to.height), std::int16_t(to.width)};
  ASSERT_EQ(ops::MapRectangleMatrix(&fromBounds, &toBounds, &m), 0);
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, to.world, nullptr, &m, 0, nullptr, 0,
                                            accuracy, nullptr),
            0);
  // An EXPECT, so that a failed frame still reaches the call that ends the sequence.
  EXPECT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(from.pixels()),
                                             from.rowBytes() * from.height, 0),
            0);
  ops::EndDecompressionSequence(seq);
}

// Scales with libswscale alone, as a yardstick. The target port gives only the size; its pixels
// are left alone. The result has no row padding, and it is empty if libswscale refuses the
// conversion.
std::vector<std::uint8_t> LibswscaleScaled(const OffscreenPort& from, const OffscreenPort& to,
                                           int flags) {
  SwsContext* sws = sws_getContext(from.width, from.height, AV_PIX_FMT_ARGB, to.width, to.height,
                                   AV_PIX_FMT_ARGB, flags, nullptr, nullptr, nullptr);
  if (!sws) return {};
  std::vector<std::uint8_t> scaled(std::size_t(to.width) * to.height * 4);
  // ARGB keeps all its channels in one plane, so the other three pointers stay null.
  const std::uint8_t* in[4] = {from.pixels()};
  const int inStride[4] = {from.rowBytes()};
  std::uint8_t* out[4] = {scaled.data()};
  const int outStride[4] = {to.width * 4};
  sws_scale(sws, in, inStride, 0, from.height, out, outStride);
  sws_freeContext(sws);
  return scaled;
}

}  // namespace codec_tests
