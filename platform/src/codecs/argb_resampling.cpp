#include "codecs/argb_resampling.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libswscale/swscale.h>
}

#include "codecs/band_pool.h"
#include "codecs/vector_kernels.h"

namespace lumora::platform::codecs {
namespace {

// The sums of an area average, and half the total added for rounding, stay
// below 2^32: 255.5 x (source width x source height) at most.
constexpr std::int64_t kMaxAreaProduct = 0xFFFFFFFFll * 2 / 511;

// Cubic weights are 14-bit; rows between the passes keep 6 bits below the
// pixel value, so the second pass ends 20 bits up.
constexpr int kCubicBits = 14;
constexpr int kCubicRowShift = 8;
constexpr int kCubicEndShift = 2 * kCubicBits - kCubicRowShift;
// libswscale's default bicubic: B = 0, C = 0.6.
constexpr double kCubicC = 0.6;

// For each result pixel along one side: the first source pixel, how many
// follow, and their weights.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> start;  // of the pixel's weights in `weights`
  std::vector<std::int32_t> weights;
  int most = 0;  // the largest count
  // The weights again as 16-bit pairs, each pair repeated for the four
  // channels (a lone last weight pairs with 0), from pairStart per pixel.
  std::vector<std::int16_t> pairs;
  std::vector<int> pairStart;
  // When every result pixel takes the same number of whole source pixels
  // (a shrink by a whole factor), each at the same weight, from where the
  // one before ends: that number and weight, else 0.
  int uniformCount = 0;
  std::int32_t uniformWeight = 0;

  void MarkUniform() {
    uniformCount = 0;
    if (first.empty() || count[0] < 1 || count[0] > kMaxUniformCount) return;
    const int n = count[0];
    const std::int32_t w = weights[std::size_t(start[0])];
    for (std::size_t j = 0; j < first.size(); ++j) {
      if (count[j] != n || first[j] != first[0] + n * int(j)) return;
      for (int t = 0; t < n; ++t)
        if (weights[std::size_t(start[j] + t)] != w) return;
    }
    uniformCount = n;
    uniformWeight = w;
  }
  // Sums of this many bytes stay below 2^16.
  static constexpr int kMaxUniformCount = 256;

  void MakePairs() {
    for (std::size_t j = 0; j < first.size(); ++j) {
      pairStart.push_back(int(pairs.size() / 8));
      for (int t = 0; t < count[j]; t += 2) {
        const auto a = std::int16_t(weights[std::size_t(start[j] + t)]);
        const auto b = t + 1 < count[j] ? std::int16_t(weights[std::size_t(start[j] + t + 1)])
                                        : std::int16_t(0);
        for (int c = 0; c < 4; ++c) {
          pairs.push_back(a);
          pairs.push_back(b);
        }
      }
    }
  }
};

// The source span each result pixel covers, in units of 1/to of a source
// pixel, and the part of every source pixel inside it: whole pixels count
// `to`, cut ones the units inside. The weights of a pixel sum to `from`.
Taps AreaTaps(int from, int to) {
  Taps taps;
  for (int j = 0; j < to; ++j) {
    const std::int64_t begin = std::int64_t{j} * from, end = std::int64_t{j + 1} * from;
    const int first = int(begin / to);
    const int last = int((end + to - 1) / to);  // one past
    taps.first.push_back(first);
    taps.count.push_back(last - first);
    taps.start.push_back(int(taps.weights.size()));
    for (int i = first; i < last; ++i) {
      const std::int64_t lo = std::max<std::int64_t>(std::int64_t{i} * to, begin);
      const std::int64_t hi = std::min<std::int64_t>(std::int64_t{i + 1} * to, end);
      taps.weights.push_back(std::int32_t(hi - lo));
    }
    taps.most = std::max(taps.most, last - first);
  }
  taps.MakePairs();
  taps.MarkUniform();
  return taps;
}

double CubicKernel(double x) {
  x = std::fabs(x);
  if (x < 1) return ((12 - 6 * kCubicC) * x * x * x + (-18 + 6 * kCubicC) * x * x + 6) / 6;
  if (x < 2) return kCubicC * (-x * x * x + 5 * x * x - 8 * x + 4);
  return 0;
}

// Four taps around each result pixel's centre, mapped back into the source;
// taps beyond an edge add their weight to the edge pixel.
Taps CubicTaps(int from, int to) {
  Taps taps;
  const int width = std::min(4, from);
  taps.most = width;
  for (int j = 0; j < to; ++j) {
    const double centre = (j + 0.5) * from / to - 0.5;
    const int base = int(std::floor(centre));
    const double t = centre - base;
    const int first = std::clamp(base - 1, 0, from - width);
    std::int32_t w[4] = {};
    int sum = 0, biggest = 0;
    for (int k = 0; k < 4; ++k) {
      const int at = std::clamp(base - 1 + k, 0, from - 1) - first;
      const auto weight = std::int32_t(std::lround(CubicKernel(t + 1 - k) * (1 << kCubicBits)));
      w[at] += weight;
      sum += weight;
    }
    for (int k = 1; k < width; ++k)
      if (w[k] > w[biggest]) biggest = k;
    w[biggest] += (1 << kCubicBits) - sum;  // the weights sum to one exactly
    taps.first.push_back(first);
    taps.count.push_back(width);
    taps.start.push_back(int(taps.weights.size()));
    taps.weights.insert(taps.weights.end(), w, w + width);
  }
  taps.MakePairs();
  return taps;
}

// One source row through the horizontal taps: four sums per result pixel,
// for the cubic filter taken down to 6 bits below the pixel value.
template <bool kCubic>
void FilterRow(const std::uint8_t* row, const Taps& taps, int width, std::int32_t* out) {
#if defined(__SSE2__)
  if (!kCubic && taps.uniformCount > 0) {
    // A whole-factor shrink: the channels of each run of pixels added as
    // 16-bit lanes, two pixels a load, then weighted once. The same sums as
    // the weighted pairs below, in a third of the work.
    const int n = taps.uniformCount;
    const std::uint32_t w = std::uint32_t(taps.uniformWeight);
    const __m128i zero = _mm_setzero_si128();
    const std::uint8_t* p = row + std::ptrdiff_t{taps.first[0]} * 4;
    for (int j = 0; j < width; ++j) {
      __m128i sum = zero;
      int t = 0;
      for (; t + 2 <= n; t += 2, p += 8)
        sum = _mm_add_epi16(
            sum, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero));
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      if (t < n) {
        std::int32_t one;
        std::memcpy(&one, p, 4);
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_cvtsi32_si128(one), zero));
        p += 4;
      }
      alignas(16) std::uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_unpacklo_epi16(sum, zero));
      for (int c = 0; c < 4; ++c) out[4 * j + c] = std::int32_t(lanes[c] * w);
    }
    return;
  }
  // Two neighbouring pixels at a time: their channels interleaved as 16-bit
  // pairs, multiplied by the pair of weights and added (pmaddwd).
  const __m128i zero = _mm_setzero_si128();
  const __m128i* pairWeights = reinterpret_cast<const __m128i*>(taps.pairs.data());
  for (int j = 0; j < width; ++j) {
    const std::uint8_t* p = row + std::ptrdiff_t{taps.first[j]} * 4;
    const __m128i* w = pairWeights + taps.pairStart[j];
    __m128i sum = zero;
    const int pairs = taps.count[j] / 2;
    for (int t = 0; t < pairs; ++t, p += 8) {
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i mixed = _mm_unpacklo_epi8(two, _mm_srli_si128(two, 4));
      sum = _mm_add_epi32(sum,
                          _mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), _mm_loadu_si128(w + t)));
    }
    if (taps.count[j] % 2) {
      std::int32_t one;
      std::memcpy(&one, p, 4);
      const __m128i mixed = _mm_unpacklo_epi8(_mm_cvtsi32_si128(one), zero);
      sum = _mm_add_epi32(
          sum, _mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), _mm_loadu_si128(w + pairs)));
    }
    if constexpr (kCubic)
      sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kCubicRowShift - 1))),
                           kCubicRowShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), sum);
  }
#else
  for (int j = 0; j < width; ++j) {
    const std::uint8_t* p = row + std::ptrdiff_t{taps.first[j]} * 4;
    const std::int32_t* w = taps.weights.data() + taps.start[j];
    std::int32_t a[4] = {};
    for (int t = 0; t < taps.count[j]; ++t, p += 4)
      for (int c = 0; c < 4; ++c) a[c] += p[c] * w[t];
    for (int c = 0; c < 4; ++c) {
      if constexpr (kCubic) a[c] = (a[c] + (1 << (kCubicRowShift - 1))) >> kCubicRowShift;
      out[4 * j + c] = a[c];
    }
  }
#endif
}

// acc += row x weight over n lanes, in unsigned arithmetic for area sums
// (which may use all 32 bits) and signed for cubic ones.
template <typename T>
LUMORA_KERNEL_BODY void AddWeightedBody(T* acc, const std::int32_t* row, T weight, int n) {
  for (int k = 0; k < n; ++k) acc[k] += T(row[k]) * weight;
}
LUMORA_DISPATCHED(AddWeighted,
                  (std::uint32_t * acc, const std::int32_t* row, std::uint32_t weight, int n),
                  (acc, row, weight, n))
LUMORA_DISPATCHED(AddWeighted,
                  (std::int32_t * acc, const std::int32_t* row, std::int32_t weight, int n),
                  (acc, row, weight, n))

// acc = row x weight: the first row of a sum, without clearing it first.
template <typename T>
LUMORA_KERNEL_BODY void SetWeightedBody(T* acc, const std::int32_t* row, T weight, int n) {
  for (int k = 0; k < n; ++k) acc[k] = T(row[k]) * weight;
}
LUMORA_DISPATCHED(SetWeighted,
                  (std::uint32_t * acc, const std::int32_t* row, std::uint32_t weight, int n),
                  (acc, row, weight, n))
LUMORA_DISPATCHED(SetWeighted,
                  (std::int32_t * acc, const std::int32_t* row, std::int32_t weight, int n),
                  (acc, row, weight, n))

// The weighted sum of result row y's source rows into acc.
template <typename T, class Rows>
void SumRows(T* acc, Rows& rows, const Taps& down, int y, int lanes) {
  const auto weight = [&](int t) { return T(down.weights[std::size_t(down.start[y] + t)]); };
  if (down.count[y] == 0) {
    std::fill(acc, acc + lanes, T(0));
    return;
  }
  SetWeighted(acc, rows.Row(down.first[y]), weight(0), lanes);
  for (int t = 1; t < down.count[y]; ++t)
    AddWeighted(acc, rows.Row(down.first[y] + t), weight(t), lanes);
}

// Division of 32-bit numbers by a fixed divisor through a multiply, exact
// for every numerator (the round-down method of Granlund and Montgomery).
struct Divider {
  explicit Divider(std::uint32_t d) {
    shift = 0;
    while ((std::uint64_t{1} << shift) < d) ++shift;
    // m = floor(2^(32 + shift) / d) - 2^32 + 1, which fits 32 bits.
    multiplier =
        std::uint32_t(((std::uint64_t{1} << 32) * ((std::uint64_t{1} << shift) - d)) / d + 1);
    half = d / 2;
  }
  std::uint32_t multiplier;
  int shift;
  std::uint32_t half;
};

// The rounded means of area sums: (sum + total / 2) / total, in bytes.
// The sums stay below 255.5 x total, so adding the half cannot wrap.
LUMORA_KERNEL_BODY void AreaMeansBody(const std::uint32_t* sums, const Divider& divide,
                                      std::uint8_t* out, int n) {
  const std::uint64_t m = divide.multiplier;
  const int shift = divide.shift;
  const std::uint32_t half = divide.half;
  for (int k = 0; k < n; ++k) {
    const std::uint32_t x = sums[k] + half;
    const auto t = std::uint32_t((m * x) >> 32);
    out[k] = std::uint8_t(shift == 0 ? x : (t + ((x - t) >> 1)) >> (shift - 1));
  }
}
LUMORA_DISPATCHED(AreaMeans,
                  (const std::uint32_t* sums, const Divider& divide, std::uint8_t* out, int n),
                  (sums, divide, out, n))

// Cubic sums back to bytes, clamped.
LUMORA_KERNEL_BODY void CubicValuesBody(const std::int32_t* sums, std::uint8_t* out, int n) {
  constexpr std::int32_t half = 1 << (kCubicEndShift - 1);
  for (int k = 0; k < n; ++k)
    out[k] = std::uint8_t(std::clamp((sums[k] + half) >> kCubicEndShift, 0, 255));
}
LUMORA_DISPATCHED(CubicValues, (const std::int32_t* sums, std::uint8_t* out, int n), (sums, out, n))

// The filtered rows a result row needs, each made once: the rows a result
// row uses never come before those of the row above it, so a ring of as
// many rows as the most taps holds them.
template <bool kCubic>
class RowRing {
 public:
  RowRing(const Picture& source, const Taps& across, int width, int rows, int first)
      : source_(source), across_(across), lanes_(width * 4), slots_(rows), next_(first) {
    storage_.resize(std::size_t(lanes_) * std::size_t(slots_));
  }
  const std::int32_t* Row(int y) {
    while (next_ <= y) {
      FilterRow<kCubic>(source_.data[0] + std::ptrdiff_t{next_} * source_.linesize[0], across_,
                        lanes_ / 4, Slot(next_));
      ++next_;
    }
    return Slot(y);
  }

 private:
  std::int32_t* Slot(int y) { return storage_.data() + std::size_t(y % slots_) * lanes_; }
  const Picture& source_;
  const Taps& across_;
  int lanes_, slots_;
  int next_;
  std::vector<std::int32_t> storage_;
};

// The taps of result pixels [from, from + n) of `all`.
Taps SliceOf(const Taps& all, int from, int n) {
  Taps t;
  for (int j = from; j < from + n; ++j) {
    t.first.push_back(all.first[std::size_t(j)]);
    t.count.push_back(all.count[std::size_t(j)]);
    t.start.push_back(int(t.weights.size()));
    const auto w = all.weights.begin() + all.start[std::size_t(j)];
    t.weights.insert(t.weights.end(), w, w + all.count[std::size_t(j)]);
    t.most = std::max(t.most, all.count[std::size_t(j)]);
  }
  t.MakePairs();
  if (all.uniformCount > 0) t.MarkUniform();
  return t;
}

// The taps of the last few sides resampled: tiles and previews resample
// the same sizes over and over.
std::shared_ptr<const Taps> CachedTaps(ArgbFilter filter, int from, int to) {
  struct Entry {
    ArgbFilter filter;
    int from, to;
    std::shared_ptr<const Taps> taps;
  };
  constexpr std::size_t kKept = 16;
  // One cache for all threads (taps never change once made). Not one per
  // thread: the first use of a thread's own storage in a loaded library
  // waits while another thread loads a library, as the codecs are loaded
  // during a preview.
  static std::mutex mutex;
  static std::vector<Entry> kept;  // the most recent first
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i].filter == filter && kept[i].from == from && kept[i].to == to) {
        std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i),
                    kept.begin() + std::ptrdiff_t(i) + 1);
        return kept.front().taps;
      }
  }
  auto taps = std::make_shared<const Taps>(filter == ArgbFilter::kArea ? AreaTaps(from, to)
                                                                       : CubicTaps(from, to));
  std::lock_guard<std::mutex> lock(mutex);
  if (kept.size() == kKept) kept.pop_back();
  kept.insert(kept.begin(), Entry{filter, from, to, taps});
  return taps;
}

// sum = the `count` rows from `row` on (`stride` bytes apart) added, lane
// by lane, over n lanes (count x 255 fits the 16 bits).
LUMORA_KERNEL_BODY void AddByteRowsBody(std::uint16_t* sum, const std::uint8_t* row,
                                        std::ptrdiff_t stride, int count, int n) {
  for (int k = 0; k < n; ++k) sum[k] = row[k];
  for (int t = 1; t < count; ++t) {
    row += stride;
    for (int k = 0; k < n; ++k) sum[k] = std::uint16_t(sum[k] + row[k]);
  }
}
LUMORA_DISPATCHED(AddByteRows,
                  (std::uint16_t * sum, const std::uint8_t* row, std::ptrdiff_t stride, int count,
                   int n),
                  (sum, row, stride, count, n))

// The largest whole factor down whose sums of bytes stay within the signed
// 16 bits that the weighted pairs take.
constexpr int kMaxDownFirstCount = 0x7FFF / 255;

// One row of column sums (16-bit lanes, from column `from` of the source)
// through the horizontal taps, each result times `scale`: out as the area
// sums of a result row.
void FilterSums(const std::uint16_t* sums, int from, const Taps& taps, int width,
                std::uint32_t scale, std::uint32_t* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i* pairWeights = reinterpret_cast<const __m128i*>(taps.pairs.data());
  for (int j = 0; j < width; ++j) {
    const std::uint16_t* p = sums + std::ptrdiff_t{taps.first[j] - from} * 4;
    const __m128i* w = pairWeights + taps.pairStart[j];
    __m128i sum = zero;
    const int pairs = taps.count[j] / 2;
    for (int t = 0; t < pairs; ++t, p += 8) {
      const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4));
      sum =
          _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(one, next), _mm_loadu_si128(w + t)));
    }
    if (taps.count[j] % 2) {
      const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      sum = _mm_add_epi32(
          sum, _mm_madd_epi16(_mm_unpacklo_epi16(one, zero), _mm_loadu_si128(w + pairs)));
    }
    // The sums are below 2^32 (kMaxAreaProduct): taken as unsigned they are
    // exact however the signed adds wrapped.
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    for (int c = 0; c < 4; ++c) out[4 * j + c] = lanes[c] * scale;
  }
#else
  for (int j = 0; j < width; ++j) {
    const std::uint16_t* p = sums + std::ptrdiff_t{taps.first[j] - from} * 4;
    const std::int32_t* w = taps.weights.data() + taps.start[j];
    std::uint32_t a[4] = {};
    for (int t = 0; t < taps.count[j]; ++t, p += 4)
      for (int c = 0; c < 4; ++c) a[c] += std::uint32_t(p[c]) * std::uint32_t(w[t]);
    for (int c = 0; c < 4; ++c) out[4 * j + c] = a[c] * scale;
  }
#endif
}

// Result rows [top, bottom) of an area shrink by a whole factor down: the
// source rows of each result row added first, then filtered across once,
// instead of each source row filtered across and then added. Every pixel
// still counts its weight across times the one weight down, so the sums
// (whole numbers) and the pixels are those of AreaRows, in a fraction of
// the work where the factor down is large.
void AreaRowsDownFirst(const Picture& s, const Picture& d, const Taps& across, const Taps& down,
                       int top, int bottom, int firstRow) {
  const int lanes = d.width * 4;
  const int from = across.first.front();
  const int columns = across.first.back() + across.count.back() - from;
  // Two pixels are loaded a pair at a time: room for the lone last one's
  // partner, which weighs nothing.
  std::vector<std::uint16_t> sums(std::size_t(columns + 1) * 4, 0);
  std::vector<std::uint32_t> acc(std::size_t(lanes), 0);
  const Divider divide(std::uint32_t(std::int64_t{s.width} * s.height));
  for (int y = top; y < bottom; ++y) {
    AddByteRows(
        sums.data(),
        s.data[0] + std::ptrdiff_t{down.first[y]} * s.linesize[0] + std::ptrdiff_t{from} * 4,
        s.linesize[0], down.uniformCount, columns * 4);
    FilterSums(sums.data(), from, across, d.width, std::uint32_t(down.uniformWeight), acc.data());
    AreaMeans(acc.data(), divide, d.data[0] + std::ptrdiff_t{y - firstRow} * d.linesize[0], lanes);
  }
}

// Result rows [top, bottom) of an area shrink.
void AreaRows(const Picture& s, const Picture& d, const Taps& across, const Taps& down, int top,
              int bottom, int firstRow) {
  if (down.uniformCount > 1 && down.uniformCount <= kMaxDownFirstCount && across.uniformCount == 0)
    return AreaRowsDownFirst(s, d, across, down, top, bottom, firstRow);
  const int lanes = d.width * 4;
  RowRing<false> rows(s, across, d.width, down.most, down.first[top]);
  std::vector<std::uint32_t> acc(std::size_t(lanes), 0);
  const Divider divide(std::uint32_t(std::int64_t{s.width} * s.height));
  for (int y = top; y < bottom; ++y) {
    SumRows(acc.data(), rows, down, y, lanes);
    AreaMeans(acc.data(), divide, d.data[0] + std::ptrdiff_t{y - firstRow} * d.linesize[0], lanes);
  }
}

// Result rows [top, bottom) of a cubic enlargement.
void CubicRows(const Picture& s, const Picture& d, const Taps& across, const Taps& down, int top,
               int bottom, int firstRow) {
  const int lanes = d.width * 4;
  RowRing<true> rows(s, across, d.width, down.most, down.first[top]);
  std::vector<std::int32_t> acc(std::size_t(lanes), 0);
  for (int y = top; y < bottom; ++y) {
    SumRows(acc.data(), rows, down, y, lanes);
    CubicValues(acc.data(), d.data[0] + std::ptrdiff_t{y - firstRow} * d.linesize[0], lanes);
  }
}

// Pictures of kBandedPixels (on either side) are resampled in bands of
// rows side by side; each band makes the filtered source rows it needs
// itself, so the bands give the rows one pass would.
constexpr int kMinBandRows = 16;

// Resamples `s` to a picture of `whole` size, of which `d` holds the part
// from (left, top).
OSErr Resample(const Picture& s, const Picture& d, ArgbFilter filter, const Picture& whole,
               int left, int top) {
  const auto wholeAcross = CachedTaps(filter, s.width, whole.width);
  const auto downTaps = CachedTaps(filter, s.height, whole.height);
  Taps sliced;
  if (left != 0 || d.width != whole.width) sliced = SliceOf(*wholeAcross, left, d.width);
  const Taps& across = sliced.first.empty() ? *wholeAcross : sliced;
  const auto rows = filter == ArgbFilter::kArea ? AreaRows : CubicRows;
  const std::int64_t pixels =
      std::max(std::int64_t{s.width} * s.height, std::int64_t{d.width} * d.height);
  const int bands =
      pixels < kBandedPixels ? 1 : std::clamp(d.height / kMinBandRows, 1, BandsWorthMaking());
  if (bands == 1) {
    rows(s, d, across, *downTaps, top, top + d.height, top);
    return kNoErr;
  }
  std::atomic<bool> failed{false};
  RunInBands(bands, [&](int band) {
    try {
      rows(s, d, across, *downTaps, top + d.height * band / bands,
           top + d.height * (band + 1) / bands, top);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  return failed ? static_cast<OSErr>(kCodecNoMemoryErr) : static_cast<OSErr>(kNoErr);
}

}  // namespace

ArgbFilter OwnArgbFilter(const Picture& s, const Picture& d, int flags) {
  if (s.format != AV_PIX_FMT_ARGB || d.format != AV_PIX_FMT_ARGB) return ArgbFilter::kNone;
  if (s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) return ArgbFilter::kNone;
  if (s.linesize[0] < s.width * 4 || d.linesize[0] < d.width * 4) return ArgbFilter::kNone;
  if (s.width == d.width && s.height == d.height) return ArgbFilter::kNone;
  if (flags == SWS_AREA && d.width <= s.width && d.height <= s.height &&
      std::int64_t{s.width} * s.height <= kMaxAreaProduct)
    return ArgbFilter::kArea;
  if (flags == SWS_BICUBIC && d.width >= s.width && d.height >= s.height) return ArgbFilter::kCubic;
  return ArgbFilter::kNone;
}

OSErr ResampleArgb(const Picture& source, const Picture& destination, ArgbFilter filter) {
  return ResampleArgbPart(source, destination, destination, 0, 0, filter);
}

OSErr ResampleArgbPart(const Picture& source, const Picture& whole, const Picture& part, int left,
                       int top, ArgbFilter filter) {
  if (filter == ArgbFilter::kNone) return kParamErr;
  if (left < 0 || top < 0 || part.width <= 0 || part.height <= 0 ||
      left + part.width > whole.width || top + part.height > whole.height)
    return kParamErr;
  try {
    return Resample(source, part, filter, whole, left, top);
  } catch (const std::bad_alloc&) {
    return kCodecNoMemoryErr;
  }
}

}  // namespace lumora::platform::codecs
