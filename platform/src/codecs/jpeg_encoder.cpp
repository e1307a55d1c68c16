#include "codecs/jpeg_encoder.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

#include "codecs/band_pool.h"
#include "codecs/vector_kernels.h"

namespace lumora::platform::codecs {
namespace {

// The quantization matrix, in natural order: MPEG-1's default intra
// matrix, which libavcodec's JPEG encoder scaled by its qscale for every
// component, so that a quantizer gives about the sizes and quality it gave
// there.
constexpr std::array<std::uint8_t, 64> kMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// A Huffman table as a JPEG file gives it: how many codes of each length
// 1 .. 16, then the symbols in the order of their codes.
struct HuffmanTable {
  std::array<std::uint8_t, 16> counts;
  std::vector<std::uint8_t> symbols;
};

// Code and length of every symbol, assigned as the standard's canonical
// procedure does from the counts.
struct HuffmanCodes {
  std::array<std::uint16_t, 256> code{};
  std::array<std::uint8_t, 256> length{};

  explicit HuffmanCodes(const HuffmanTable& table) {
    std::uint32_t next = 0;
    std::size_t k = 0;
    for (int bits = 1; bits <= 16; ++bits) {
      for (int i = 0; i < table.counts[std::size_t(bits - 1)]; ++i, ++k) {
        code[table.symbols[k]] = std::uint16_t(next++);
        length[table.symbols[k]] = std::uint8_t(bits);
      }
      next <<= 1;
    }
  }
};

// The natural position of each coefficient in zigzag order.
constexpr std::array<std::uint8_t, 64> MakeZigzag() {
  std::array<std::uint8_t, 64> order{};
  int row = 0, column = 0;
  for (int k = 0; k < 64; ++k) {
    order[std::size_t(k)] = std::uint8_t(row * 8 + column);
    if ((row + column) % 2 == 0) {  // up and to the right
      if (column == 7)
        ++row;
      else if (row == 0)
        ++column;
      else
        --row, ++column;
    } else {  // down and to the left
      if (row == 7)
        ++column;
      else if (column == 0)
        ++row;
      else
        ++row, --column;
    }
  }
  return order;
}
constexpr std::array<std::uint8_t, 64> kZigzag = MakeZigzag();

// For each row of a block and each byte of flags of its eight coefficients
// (bit x for column x), the same flags at the coefficients' places in
// zigzag order.
struct ZigzagFlags {
  std::uint64_t of[8][256];
  constexpr ZigzagFlags() : of{} {
    int place[64] = {};
    for (int k = 0; k < 64; ++k) place[kZigzag[std::size_t(k)]] = k;
    for (int row = 0; row < 8; ++row)
      for (int flags = 0; flags < 256; ++flags)
        for (int column = 0; column < 8; ++column)
          if (flags & (1 << column)) of[row][flags] |= std::uint64_t{1} << place[row * 8 + column];
  }
};
constexpr ZigzagFlags kZigzagFlags;

// Pictures of kBandedPixels are coded in bands side by side, of at least
// this many rows of 16 x 16 areas each, and at most this many bands: a
// number of the coder's own rather than of the machine's threads, so that a
// picture is coded to the same bytes on any machine.
constexpr int kMinBandRows = 4;
constexpr int kMaxBands = 24;

// Eight floats, one row of a block, as the compiler's vector type (one AVX
// register, two SSE ones).
typedef float Row8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));
typedef std::int16_t Short8 __attribute__((vector_size(16)));

// The 8-point DCT's basis, transposed so that a row of results is one
// vector: at[x][k] = a(k) cos((2x + 1) k pi / 16), a(0) = sqrt(1/8),
// a(k) = sqrt(2/8), which makes the two-dimensional transform the one
// the standard defines.
struct Basis {
  Row8 at[8];
  Basis() {
    const double pi = std::acos(-1.0);
    for (int x = 0; x < 8; ++x)
      for (int k = 0; k < 8; ++k)
        at[x][k] = float((k == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8)) *
                         std::cos((2 * x + 1) * k * pi / 16));
  }
};

const Basis& TheBasis() {
  static const Basis basis;
  return basis;
}

// Level-shifted block rows to coefficients (rows of v, elements u).
LUMORA_KERNEL_BODY void ForwardDct(const Row8 (&in)[8], Row8 (&out)[8]) {
  const Basis& b = TheBasis();
  Row8 rows[8];
  for (int y = 0; y < 8; ++y) {
    Row8 acc = {};
    for (int x = 0; x < 8; ++x) acc += in[y][x] * b.at[x];
    rows[y] = acc;
  }
  for (int v = 0; v < 8; ++v) {
    Row8 acc = {};
    for (int y = 0; y < 8; ++y) acc += b.at[y][v] * rows[y];
    out[v] = acc;
  }
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>* out) : out_(out) {}

  // `count` is at most 16.
  void Put(std::uint32_t bits, int count) {
    acc_ = (acc_ << count) | (bits & ((1u << count) - 1));
    filled_ += count;
    if (filled_ < 32) return;
    filled_ -= 32;
    const auto word = std::uint32_t(acc_ >> filled_);
    // Four bytes at once unless one of them is 0xFF (then stuffed).
    const std::uint32_t inverted = ~word;
    if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
      const std::uint8_t four[4] = {std::uint8_t(word >> 24), std::uint8_t(word >> 16),
                                    std::uint8_t(word >> 8), std::uint8_t(word)};
      out_->insert(out_->end(), four, four + 4);
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) PutByte(std::uint8_t(word >> shift));
  }

  // The last byte filled with one bits.
  void Flush() {
    while (filled_ >= 8) {
      filled_ -= 8;
      PutByte(std::uint8_t(acc_ >> filled_));
    }
    if (filled_ > 0) {
      const int pad = 8 - filled_;
      PutByte(std::uint8_t(((acc_ << pad) | ((1u << pad) - 1)) & 0xFF));
      filled_ = 0;
    }
  }

 private:
  void PutByte(std::uint8_t byte) {
    out_->push_back(byte);
    if (byte == 0xFF) out_->push_back(0);  // a data 0xFF is stuffed
  }

  std::vector<std::uint8_t>* out_;
  std::uint64_t acc_ = 0;
  int filled_ = 0;
};

int BitLength(int magnitude) {
  return magnitude == 0 ? 0 : 32 - __builtin_clz(unsigned(magnitude));
}

struct Component {
  const std::uint8_t* plane;
  int stride, width, height;
};

// Rounds to the nearest integer (half to even) for values well inside
// +-2^22: adding 1.5 x 2^23 leaves no bits below the units.
LUMORA_KERNEL_BODY void RoundRow(Row8& v) {
  const Row8 magic = Row8{} + 12582912.0f;
  v = (v + magic) - magic;
}

typedef std::uint8_t Bytes8 __attribute__((vector_size(8)));

// A quantized block: its coefficients in row order, and a bit for each
// that is not zero in zigzag order.
struct Block {
  std::int16_t at[64];
  std::uint64_t nonzero;
};

// The 8 x 8 block at (left, top) of the component, the last column and row
// repeated past its edge, transformed and quantized.
LUMORA_KERNEL_BODY void QuantizeBlock(const Component& c, int left, int top,
                                      const float* reciprocal, Block* out) {
  Row8 samples[8];
  for (int y = 0; y < 8; ++y) {
    const std::uint8_t* row = c.plane + std::ptrdiff_t{std::min(top + y, c.height - 1)} * c.stride;
    Bytes8 bytes;
    if (left + 8 <= c.width) {
      __builtin_memcpy(&bytes, row + left, 8);
    } else {
      for (int x = 0; x < 8; ++x) bytes[x] = row[std::min(left + x, c.width - 1)];
    }
    samples[y] = __builtin_convertvector(__builtin_convertvector(bytes, Int8), Row8) - 128.0f;
  }
  Row8 coefficients[8];
  ForwardDct(samples, coefficients);
  // Baseline coding holds DC differences of 11 bits and AC values of 10.
  const Int8 lowest = Int8{} - 1023, highest = Int8{} + 1023;
  const Int8 columnBits = {1, 2, 4, 8, 16, 32, 64, 128};
  std::uint64_t nonzero = 0;
  for (int v = 0; v < 8; ++v) {
    Row8 steps;
    __builtin_memcpy(&steps, reciprocal + v * 8, sizeof steps);
    Row8 scaled = coefficients[v] * steps;
    RoundRow(scaled);
    Int8 q = __builtin_convertvector(scaled, Int8);
    q = q < lowest ? lowest : q;
    q = q > highest ? highest : q;
    const Short8 narrow = __builtin_convertvector(q, Short8);
    __builtin_memcpy(out->at + v * 8, &narrow, sizeof narrow);
    const Int8 bits = (q != 0) & columnBits;
    const int flags = bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6] | bits[7];
    nonzero |= kZigzagFlags.of[v][flags];
  }
  out->nonzero = nonzero;
}

// The blocks of rows [firstRow, endRow) of 16 x 16 areas in the order of
// the scan: per area four of Y, one of Cb and one of Cr.
LUMORA_KERNEL_BODY void QuantizeRowsBody(const Component* planes, const float* reciprocal,
                                         int firstRow, int endRow, Block* out) {
  const Component& y = planes[0];
  std::size_t n = 0;
  for (int top = firstRow * 16; top < std::min(y.height, endRow * 16); top += 16)
    for (int left = 0; left < y.width; left += 16) {
      QuantizeBlock(y, left, top, reciprocal, &out[n++]);
      QuantizeBlock(y, left + 8, top, reciprocal, &out[n++]);
      QuantizeBlock(y, left, top + 8, reciprocal, &out[n++]);
      QuantizeBlock(y, left + 8, top + 8, reciprocal, &out[n++]);
      QuantizeBlock(planes[1], left / 2, top / 2, reciprocal, &out[n++]);
      QuantizeBlock(planes[2], left / 2, top / 2, reciprocal, &out[n++]);
    }
}
LUMORA_DISPATCHED(QuantizeRows,
                  (const Component* planes, const float* reciprocal, int firstRow, int endRow,
                   Block* out),
                  (planes, reciprocal, firstRow, endRow, out))

// The symbols a block is coded with, in order, for either pass: the DC
// difference's size category, then each run of zeros with the next value's
// category (0xF0 for sixteen zeros, 0x00 for the end of the block).
template <class Sink>
void WalkBlock(const Block& b, int& predictor, Sink&& sink) {
  const int difference = b.at[0] - predictor;  // the first in either order
  predictor = b.at[0];
  sink(true, BitLength(std::abs(difference)), difference);
  std::uint64_t rest = b.nonzero & ~std::uint64_t{1};
  int last = 0;  // the position of the last value coded
  while (rest) {
    const int k = __builtin_ctzll(rest);
    rest &= rest - 1;
    int run = k - last - 1;
    for (; run > 15; run -= 16) sink(false, 0xF0, 0);
    const int value = b.at[kZigzag[std::size_t(k)]];
    sink(false, (run << 4) | BitLength(std::abs(value)), value);
    last = k;
  }
  if (last < 63) sink(false, 0x00, 0);
}

// The block store of one picture, kept for the next one when nobody else
// has it: a preview after another codes the same size, and fresh memory
// costs a page fault every few blocks.
class BlockStore {
 public:
  explicit BlockStore(std::size_t count) {
    if (Kept().lock.try_lock()) {
      locked_ = true;
      blocks_ = &Kept().blocks;
    } else {
      blocks_ = &own_;
    }
    if (blocks_->size() < count) blocks_->resize(count);
  }
  ~BlockStore() {
    if (!locked_) return;
    // A store far larger than pictures need is not kept.
    if (blocks_->size() > kMaxKept) std::vector<Block>().swap(*blocks_);
    Kept().lock.unlock();
  }
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;
  Block* data() { return blocks_->data(); }

 private:
  static constexpr std::size_t kMaxKept = 32768;  // 4.5 MB, a picture of 3 M pixels
  struct Shared {
    std::mutex lock;
    std::vector<Block> blocks;
  };
  static Shared& Kept() {
    static auto* shared = new Shared();
    return *shared;
  }
  bool locked_ = false;
  std::vector<Block>* blocks_;
  std::vector<Block> own_;
};

// Code lengths for symbol counts as the JPEG standard's Annex K.2 makes
// them (none longer than 16 bits, no code of all ones), as a table.
HuffmanTable OptimalTable(const std::array<std::uint32_t, 256>& counts) {
  std::array<std::uint64_t, 257> frequency{};
  std::copy(counts.begin(), counts.end(), frequency.begin());
  frequency[256] = 1;  // reserved: keeps the all-ones code unused
  std::array<int, 257> codeSize{}, others{};
  others.fill(-1);
  // The two least frequent symbols merged first, of equal ones the higher
  // numbered (as the Annex's search picks them): a heap of the symbols
  // with a count, least first.
  const auto later = [&](int a, int b) {
    const std::uint64_t fa = frequency[std::size_t(a)], fb = frequency[std::size_t(b)];
    return fa != fb ? fa > fb : a < b;
  };
  std::vector<int> heap;
  for (int i = 0; i < 257; ++i)
    if (frequency[std::size_t(i)]) heap.push_back(i);
  std::make_heap(heap.begin(), heap.end(), later);
  const auto pop = [&] {
    std::pop_heap(heap.begin(), heap.end(), later);
    const int v = heap.back();
    heap.pop_back();
    return v;
  };
  while (heap.size() >= 2) {
    int v1 = pop();
    int v2 = pop();
    frequency[std::size_t(v1)] += frequency[std::size_t(v2)];
    frequency[std::size_t(v2)] = 0;
    heap.push_back(v1);
    std::push_heap(heap.begin(), heap.end(), later);
    for (++codeSize[std::size_t(v1)]; others[std::size_t(v1)] >= 0; ++codeSize[std::size_t(v1)])
      v1 = others[std::size_t(v1)];
    others[std::size_t(v1)] = v2;
    for (++codeSize[std::size_t(v2)]; others[std::size_t(v2)] >= 0; ++codeSize[std::size_t(v2)])
      v2 = others[std::size_t(v2)];
  }
  std::array<int, 64> bits{};
  for (int size : codeSize)
    if (size > 0) ++bits[std::size_t(std::min(size, 63))];
  for (int i = 63; i > 16; --i)
    while (bits[std::size_t(i)] > 0) {
      int j = i - 2;
      while (bits[std::size_t(j)] == 0) --j;
      bits[std::size_t(i)] -= 2;
      ++bits[std::size_t(i - 1)];
      bits[std::size_t(j + 1)] += 2;
      --bits[std::size_t(j)];
    }
  int longest = 16;
  while (longest > 0 && bits[std::size_t(longest)] == 0) --longest;
  --bits[std::size_t(longest)];  // the reserved symbol's code
  HuffmanTable table{};
  for (int i = 1; i <= 16; ++i)
    table.counts[std::size_t(i - 1)] = std::uint8_t(bits[std::size_t(i)]);
  // Symbols by code size, then by value, as the sizes were assigned.
  for (int size = 1; size < 64; ++size)
    for (int symbol = 0; symbol < 256; ++symbol)
      if (codeSize[std::size_t(symbol)] == size) table.symbols.push_back(std::uint8_t(symbol));
  return table;
}

void PutWord(std::vector<std::uint8_t>* out, int word) {
  out->push_back(std::uint8_t(word >> 8));
  out->push_back(std::uint8_t(word));
}

void PutMarker(std::vector<std::uint8_t>* out, std::uint8_t marker, int length) {
  out->push_back(0xFF);
  out->push_back(marker);
  PutWord(out, length);
}

std::array<std::uint8_t, 64> ScaledSteps(double quantizer) {
  std::array<std::uint8_t, 64> steps{};
  for (std::size_t i = 0; i < 64; ++i)
    steps[i] = std::uint8_t(std::clamp(std::lround(kMatrix[i] * quantizer / 8.0), 1l, 255l));
  return steps;
}

void PutHuffmanTable(std::vector<std::uint8_t>* out, int classAndId, const HuffmanTable& table) {
  out->push_back(std::uint8_t(classAndId));
  out->insert(out->end(), table.counts.begin(), table.counts.end());
  out->insert(out->end(), table.symbols.begin(), table.symbols.end());
}

struct Tables {
  HuffmanTable lumaDc, lumaAc, chromaDc, chromaAc;
};

// `restartInterval` 0 for none.
void PutHeaders(std::vector<std::uint8_t>* out, int width, int height,
                const std::array<std::uint8_t, 64>& steps, const Tables& tables,
                int restartInterval) {
  out->insert(out->end(), {0xFF, 0xD8});  // start of image
  PutMarker(out, 0xE0, 16);               // JFIF 1.01, square pixels
  out->insert(out->end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  PutMarker(out, 0xDB, 2 + 65);  // one table for all components
  out->push_back(0);
  for (std::uint8_t at : kZigzag) out->push_back(steps[at]);
  PutMarker(out, 0xC0, 17);  // baseline frame
  out->push_back(8);
  PutWord(out, height);
  PutWord(out, width);
  out->push_back(3);
  out->insert(out->end(), {1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
  const HuffmanTable* all[] = {&tables.lumaDc, &tables.lumaAc, &tables.chromaDc, &tables.chromaAc};
  int length = 2;
  for (const HuffmanTable* t : all) length += 17 + int(t->symbols.size());
  PutMarker(out, 0xC4, length);
  PutHuffmanTable(out, 0x00, tables.lumaDc);
  PutHuffmanTable(out, 0x10, tables.lumaAc);
  PutHuffmanTable(out, 0x01, tables.chromaDc);
  PutHuffmanTable(out, 0x11, tables.chromaAc);
  if (restartInterval > 0) {
    PutMarker(out, 0xDD, 4);
    PutWord(out, restartInterval);
  }
  PutMarker(out, 0xDA, 12);  // one scan of the three components
  out->push_back(3);
  out->insert(out->end(), {1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
}

std::array<float, 64> Reciprocals(const std::array<std::uint8_t, 64>& steps) {
  std::array<float, 64> r{};
  for (std::size_t i = 0; i < 64; ++i) r[i] = 1.0f / float(steps[i]);
  return r;
}

}  // namespace

namespace {

void Encode(const Picture& yuv, double quantizer, std::vector<std::uint8_t>* out) {
  const int width = yuv.width, height = yuv.height;
  const auto steps = ScaledSteps(quantizer);
  const auto reciprocals = Reciprocals(steps);
  const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  const Component planes[3] = {{yuv.data[0], yuv.linesize[0], width, height},
                               {yuv.data[1], yuv.linesize[1], chromaWidth, chromaHeight},
                               {yuv.data[2], yuv.linesize[2], chromaWidth, chromaHeight}};

  // Large pictures are coded in bands of rows of areas side by side, each
  // band a restart interval of its own (its DC predictions start again and
  // its bits end on a byte, before a restart marker), so that the bands'
  // bytes are simply put one after the other.
  const int columns = (width + 15) / 16, rows = (height + 15) / 16;
  const std::size_t perRow = std::size_t(columns) * 6;
  int bands = 1;
  if (std::int64_t{width} * height >= kBandedPixels && columns <= 0xFFFF)
    bands = std::clamp(rows / kMinBandRows, 1, kMaxBands);
  const int rowsPerBand = std::max(1, std::min((rows + bands - 1) / bands, 0xFFFF / columns));
  bands = (rows + rowsPerBand - 1) / rowsPerBand;
  if (bands > 1 && rowsPerBand * columns > 0xFFFF) bands = 1;
  const auto bandRows = [&](int band, int* first, int* end) {
    *first = bands == 1 ? 0 : band * rowsPerBand;
    *end = bands == 1 ? rows : std::min(rows, *first + rowsPerBand);
  };

  // The blocks' symbols are counted first, so that the Huffman tables fit
  // this picture (shorter codes than the typical tables, and only those it
  // uses), and then coded with those tables.
  const std::size_t blockCount = perRow * std::size_t(rows);
  BlockStore store(blockCount);
  Block* const blocks = store.data();
  using Counts = std::array<std::array<std::uint32_t, 256>, 4>;  // luma DC, AC, chroma DC, AC
  std::vector<Counts> bandCounts(std::size_t(bands), Counts{});
  // Which table a block's symbols take, and whose prediction it continues.
  const auto tableOf = [](std::size_t i) { return i % 6 < 4 ? 0 : 2; };
  const auto predictorOf = [](std::size_t i, std::array<int, 3>& p) -> int& {
    return p[i % 6 < 4 ? 0 : i % 6 - 3];
  };
  const auto countBand = [&](int band) {
    int first = 0, end = 0;
    bandRows(band, &first, &end);
    Block* mine = blocks + perRow * std::size_t(first);
    QuantizeRows(planes, reciprocals.data(), first, end, mine);
    Counts& c = bandCounts[std::size_t(band)];
    std::array<int, 3> predictors{};
    for (std::size_t i = 0; i < perRow * std::size_t(end - first); ++i)
      WalkBlock(mine[i], predictorOf(i, predictors), [&](bool dc, int symbol, int) {
        ++c[std::size_t(tableOf(i) + (dc ? 0 : 1))][std::size_t(symbol)];
      });
  };
  if (bands == 1)
    countBand(0);
  else
    RunInBands(bands, countBand);
  Counts total{};
  for (const Counts& c : bandCounts)
    for (std::size_t t = 0; t < 4; ++t)
      for (std::size_t k = 0; k < 256; ++k) total[t][k] += c[t][k];
  const Tables tables{OptimalTable(total[0]), OptimalTable(total[1]), OptimalTable(total[2]),
                      OptimalTable(total[3])};
  const HuffmanCodes codes[4] = {HuffmanCodes(tables.lumaDc), HuffmanCodes(tables.lumaAc),
                                 HuffmanCodes(tables.chromaDc), HuffmanCodes(tables.chromaAc)};

  std::vector<std::vector<std::uint8_t>> bandBytes(static_cast<std::size_t>(bands));
  const auto codeBandBytes = [&](int band) {
    int first = 0, end = 0;
    bandRows(band, &first, &end);
    const Block* mine = blocks + perRow * std::size_t(first);
    std::vector<std::uint8_t>& bytes = bandBytes[std::size_t(band)];
    bytes.reserve(std::size_t(width) * std::size_t(end - first) * 8 + 64);
    BitWriter bits(&bytes);
    std::array<int, 3> predictors{};
    for (std::size_t i = 0; i < perRow * std::size_t(end - first); ++i) {
      const int table = tableOf(i);
      WalkBlock(mine[i], predictorOf(i, predictors), [&](bool dc, int symbol, int value) {
        const HuffmanCodes& c = codes[table + (dc ? 0 : 1)];
        bits.Put(c.code[std::size_t(symbol)], c.length[std::size_t(symbol)]);
        // The value's bits after its category (negative ones as their
        // ones' complement).
        const int size = dc ? symbol : symbol & 0x0F;
        if (size > 0) bits.Put(std::uint32_t(value < 0 ? value - 1 : value), size);
      });
    }
    bits.Flush();
  };
  std::atomic<bool> outOfMemory{false};
  const auto codeBand = [&](int band) {
    try {
      codeBandBytes(band);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;  // on a helper thread: answered on the caller's
    }
  };
  if (bands == 1)
    codeBandBytes(0);
  else
    RunInBands(bands, codeBand);
  if (outOfMemory) throw std::bad_alloc();

  out->clear();
  std::size_t size = 1024;
  for (const auto& b : bandBytes) size += b.size() + 2;
  out->reserve(size);
  PutHeaders(out, width, height, steps, tables, bands > 1 ? rowsPerBand * columns : 0);
  for (int band = 0; band < bands; ++band) {
    const auto& b = bandBytes[std::size_t(band)];
    out->insert(out->end(), b.begin(), b.end());
    if (band + 1 < bands) out->insert(out->end(), {0xFF, std::uint8_t(0xD0 + band % 8)});
  }
  out->insert(out->end(), {0xFF, 0xD9});  // end of image
}

}  // namespace

OSErr EncodeBaselineJpeg(const Picture& yuv, double quantizer, std::vector<std::uint8_t>* out) {
  try {
    Encode(yuv, quantizer, out);
    return kNoErr;
  } catch (const std::bad_alloc&) {
    out->clear();
    return kCodecNoMemoryErr;
  }
}

}  // namespace lumora::platform::codecs
