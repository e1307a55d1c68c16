/*
 * Converts one set of compression settings between its forms: a flat byte state, an atom
 * container, a readable line and the encoder's own structure. The state and the container share
 * the same packing functions, Spatial, Temporal and Rate, and the same three readers, so a change
 * of layout affects both. Both ways of reading fill a separate copy and assign it at the end, so a
 * failed read leaves the target settings as they were.
 */
#include "compression/compression_settings.h"

#include <lumora/result_codes.h>

#include <cmath>
#include <cstring>

#include "codecs/codec_table.h"
#include "core/ops.h"

namespace lumora::platform::compression {
namespace {

constexpr OSType kStateMagic = FourCharCode("LSCS");
// ReadState accepts exactly this number, so raising it makes states saved earlier unreadable
// unless the check there changes too.
constexpr std::uint16_t kStateVersion = 1;
// Upper limit of 1,048,576 bytes, checked on both reading paths before the codec's bytes are
// copied.
constexpr std::size_t kMaxCodecSettings = 1 << 20;

class Writer {
 public:
  void U32(std::uint32_t v) {
    // Highest byte first, whatever the machine's own order: 0x01020304 is stored as 01 02 03 04.
    for (int k = 3; k >= 0; --k) bytes.push_back(std::uint8_t(v >> (8 * k)));
  }
  void U16(std::uint16_t v) {
    bytes.push_back(std::uint8_t(v >> 8));
    bytes.push_back(std::uint8_t(v));
  }
  std::vector<std::uint8_t> bytes;
};

// Reads big-endian values from a buffer it does not own, which must outlive it. A read that does
// not fit returns false and changes neither the output nor the position.
class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool U32(std::uint32_t* v) {
    if (n_ - pos_ < 4 || pos_ > n_) return false;
    *v = (std::uint32_t(p_[pos_]) << 24) | (std::uint32_t(p_[pos_ + 1]) << 16) |
         (std::uint32_t(p_[pos_ + 2]) << 8) | p_[pos_ + 3];
    pos_ += 4;
    return true;
  }
  bool U16(std::uint16_t* v) {
    if (n_ - pos_ < 2 || pos_ > n_) return false;
    *v = std::uint16_t((p_[pos_] << 8) | p_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool Bytes(std::size_t count, std::vector<std::uint8_t>* out) {
    // Compared with the bytes that remain, not as pos_ + count, which could wrap for a huge count.
    // The position never passes the end, so the subtraction cannot go below zero.
    if (count > n_ - pos_) return false;
    out->assign(p_ + pos_, p_ + pos_ + count);
    pos_ += count;
    return true;
  }
  bool AtEnd() const { return pos_ == n_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

// Packs 4 + 4 + 2 + 4 = 14 bytes without padding, the exact length ReadContainer demands for this
// record. The field order must match ReadSpatial.
std::vector<std::uint8_t> Spatial(const SpatialSettings& s) {
  Writer w;
  w.U32(s.codecType);
  w.U32(s.codec);
  w.U16(std::uint16_t(s.depth));
  w.U32(s.spatialQuality);
  return w.bytes;
}
// Three 32-bit fields, 12 bytes. The signed rates are stored as their bit patterns, and
// ReadTemporal casts them back.
std::vector<std::uint8_t> Temporal(const TemporalSettings& s) {
  Writer w;
  w.U32(s.temporalQuality);
  w.U32(std::uint32_t(s.frameRate));
  w.U32(std::uint32_t(s.keyFrameRate));
  return w.bytes;
}
// Four 32-bit fields, 16 bytes, in the order in which ReadRate takes them from its array.
std::vector<std::uint8_t> Rate(const DataRateSettings& s) {
  Writer w;
  w.U32(s.dataRate);
  w.U32(s.frameDuration);
  w.U32(s.minSpatialQuality);
  w.U32(s.minTemporalQuality);
  return w.bytes;
}

// Fields of the packed records are read through locals: they are not aligned.
bool ReadSpatial(Reader& r, SpatialSettings* s) {
  std::uint32_t type, codec, quality;
  std::uint16_t depth;
  if (!r.U32(&type) || !r.U32(&codec) || !r.U16(&depth) || !r.U32(&quality)) return false;
  s->codecType = type;
  s->codec = codec;
  // The cast brings negative depths back: -1 is stored as 0xFFFF and reads as -1 again.
  s->depth = std::int16_t(depth);
  s->spatialQuality = quality;
  return true;
}
bool ReadTemporal(Reader& r, TemporalSettings* s) {
  std::uint32_t quality, rate, key;
  if (!r.U32(&quality) || !r.U32(&rate) || !r.U32(&key)) return false;
  s->temporalQuality = quality;
  s->frameRate = Fixed(rate);
  s->keyFrameRate = std::int32_t(key);
  return true;
}
bool ReadRate(Reader& r, DataRateSettings* s) {
  std::uint32_t v[4];
  for (std::uint32_t& x : v)
    if (!r.U32(&x)) return false;
  s->dataRate = v[0];
  s->frameDuration = v[1];
  s->minSpatialQuality = v[2];
  s->minTemporalQuality = v[3];
  return true;
}

// Each name covers the range from its own constant up to the next one. The last comparison is
// strict, so just above the minimum is already Low.
const char* QualityName(std::uint32_t q) {
  if (q >= kCodecLosslessQuality) return "Lossless";
  if (q >= kCodecMaxQuality) return "Maximum";
  if (q >= kCodecHighQuality) return "High";
  if (q >= kCodecNormalQuality) return "Normal";
  if (q > kCodecMinQuality) return "Low";
  return "Minimum";
}

std::string TypeText(OSType t) {
  std::string s = "'";
  // Takes the four characters from the highest byte down, so 0x6A706567 gives 'jpeg' with its
  // quotes.
  for (int k = 3; k >= 0; --k) s += char((t >> (8 * k)) & 0xFF);
  return s + "'";
}

// Reads one leaf of the 'vide' atom into a record, when it is there.
OSErr ReadLeaf(AtomContainer c, AtomRef parent, OSType type, std::size_t size,
               std::vector<std::uint8_t>* out, bool* present) {
  *present = false;
  const AtomRef ref = ops::FindChildAtom(c, parent, type, 1, 0);
  // A missing leaf is no error; present stays false and the caller decides what that means.
  if (!ref) return kNoErr;
  std::int32_t length = 0;
  Ptr data = nullptr;
  if (OSErr err = ops::GetAtomDataPointer(c, ref, &length, &data)) return err;
  // A size of 0 accepts any length, which the codec's own record needs. A negative length turns
  // into a huge unsigned number, so it fails this check or the next.
  if (size && std::size_t(length) != size) return kParamErr;
  if (std::size_t(length) > kMaxCodecSettings) return kParamErr;
  // Copied out because data points at the container's storage, which this code does not own.
  out->assign(data, data + length);
  *present = true;
  return kNoErr;
}

}  // namespace

CompressionSettings CompressionSettings::Defaults(bool motion) {
  CompressionSettings s;
  // The still settings are the member initialisers of the struct. For motion just the spatial and
  // temporal parts are replaced; the rest keeps its initial values.
  if (motion) {
    s.spatial = {FourCharCode("SVQ1"), 0, 0, kCodecNormalQuality};
    s.temporal = {kCodecNormalQuality, 0, 100};
  }
  return s;
}

// The fixed part is 12 bytes of header, 14 + 12 + 16 bytes of records and a 4-byte length, 58 in
// all. With 3 bytes of codec settings the state is 61 bytes long.
std::vector<std::uint8_t> CompressionSettings::WriteState() const {
  Writer w;
  w.U32(kStateMagic);
  w.U16(kStateVersion);
  // A reserved field: ReadState reads past it without checking its value.
  w.U16(0);
  w.U32(preferences);
  for (auto part : {Spatial(spatial), Temporal(temporal), Rate(dataRate)})
    w.bytes.insert(w.bytes.end(), part.begin(), part.end());
  w.U32(std::uint32_t(codecSettings.size()));
  w.bytes.insert(w.bytes.end(), codecSettings.begin(), codecSettings.end());
  return w.bytes;
}

OSErr CompressionSettings::ReadState(const std::uint8_t* bytes, std::size_t size,
                                     CompressionSettings* out) {
  if (!bytes) return kParamErr;
  Reader r(bytes, size);
  std::uint32_t magic = 0, length = 0;
  std::uint16_t version = 0, reserved = 0;
  CompressionSettings s;
  // The order of these tests is the order of the bytes, as each one moves the reader on. The
  // length is checked against the limit before anything is copied, and AtEnd refuses a state with
  // bytes left over.
  if (!r.U32(&magic) || magic != kStateMagic || !r.U16(&version) || version != kStateVersion ||
      !r.U16(&reserved) || !r.U32(&s.preferences) || !ReadSpatial(r, &s.spatial) ||
      !ReadTemporal(r, &s.temporal) || !ReadRate(r, &s.dataRate) || !r.U32(&length) ||
      length > kMaxCodecSettings || !r.Bytes(length, &s.codecSettings) || !r.AtEnd())
    return kParamErr;
  *out = std::move(s);
  return kNoErr;
}

OSErr CompressionSettings::WriteContainer(AtomContainer* out) const {
  *out = nullptr;
  AtomContainer c = nullptr;
  if (OSErr err = ops::NewAtomContainer(&c)) return err;
  AtomRef vide = 0;
  // The parent atom comes first because the leaves are inserted under the reference it returns.
  OSErr err = ops::InsertChildAtom(c, kParentIsContainer, kCompressionSettingsAtom, 1, 0, 0,
                                   nullptr, &vide);
  const std::pair<OSType, std::vector<std::uint8_t>> leaves[] = {
      {kSpatialSettingsInfo, Spatial(spatial)},
      {kTemporalSettingsInfo, Temporal(temporal)},
      {kDataRateSettingsInfo, Rate(dataRate)}};
  for (const auto& [type, bytes] : leaves) {
    if (err) break;
    err = ops::InsertChildAtom(c, vide, type, 1, 0, std::int32_t(bytes.size()), bytes.data(),
                               nullptr);
  }
  // Empty codec settings get no atom; ReadContainer turns the missing atom back into an empty
  // vector.
  if (!err && !codecSettings.empty())
    err = ops::InsertChildAtom(c, vide, kCodecSettingsInfo, 1, 0,
                               std::int32_t(codecSettings.size()), codecSettings.data(), nullptr);
  if (err) {
    // A partly filled container is disposed of here and the caller keeps the null set at the
    // start. On success the container passes to the caller.
    ops::DisposeAtomContainer(c);
    return err;
  }
  *out = c;
  return kNoErr;
}

OSErr CompressionSettings::ReadContainer(AtomContainer c) {
  if (!c) return kParamErr;
  if (OSErr err = ops::ValidateAtomContainer(c)) return err;
  const AtomRef vide = ops::FindChildAtom(c, kParentIsContainer, kCompressionSettingsAtom, 1, 0);
  if (!vide) return kParamErr;
  // Starts from the current values, so a fixed-size record that is absent keeps what was set
  // before.
  CompressionSettings next = *this;
  std::vector<std::uint8_t> bytes;
  bool present = false;
  if (OSErr err = ReadLeaf(c, vide, kSpatialSettingsInfo, 14, &bytes, &present)) return err;
  if (present) {
    Reader r(bytes.data(), bytes.size());
    // The result can be ignored: ReadLeaf has already required exactly 14 bytes, which is what
    // ReadSpatial consumes. The same holds for the 12 and 16 bytes below.
    ReadSpatial(r, &next.spatial);
  }
  if (OSErr err = ReadLeaf(c, vide, kTemporalSettingsInfo, 12, &bytes, &present)) return err;
  if (present) {
    Reader r(bytes.data(), bytes.size());
    ReadTemporal(r, &next.temporal);
  }
  if (OSErr err = ReadLeaf(c, vide, kDataRateSettingsInfo, 16, &bytes, &present)) return err;
  if (present) {
    Reader r(bytes.data(), bytes.size());
    ReadRate(r, &next.dataRate);
  }
  if (OSErr err = ReadLeaf(c, vide, kCodecSettingsInfo, 0, &bytes, &present)) return err;
  // Unlike the three records above, a missing codec record clears the old value.
  next.codecSettings = present ? bytes : std::vector<std::uint8_t>{};
  *this = std::move(next);
  return kNoErr;
}

std::string CompressionSettings::Text() const {
  const codecs::CodecType* type = codecs::FindCodecType(spatial.codecType);
  std::string text = type ? type->name : TypeText(spatial.codecType);
  // Types that are always exact show that, whatever quality is stored.
  const std::uint32_t q = type && type->lossless ? kCodecLosslessQuality : spatial.spatialQuality;
  // The percentage is taken of 1024 and rounded: a quality of 512 gives 50.05 and shows 50%, while
  // 1023 gives 99.95 and shows 100%.
  text += ", " + std::string(QualityName(q)) + " quality (" +
          std::to_string(static_cast<int>(std::lround((q + 0.5) * 100 / 1024))) + "%)";
  // Key frames are mentioned only for a known codec type that works across frames, and only with
  // both a temporal quality and a key frame rate above zero.
  if (type && type->temporal && temporal.temporalQuality > 0 && temporal.keyFrameRate > 0)
    text += temporal.keyFrameRate == 1
                ? ", every frame a key frame"
                : ", key frame every " + std::to_string(temporal.keyFrameRate) + " frames";
  if (dataRate.dataRate > 0) {
    const double kb = dataRate.dataRate / 1024.0;
    char buffer[32];
    // Rates below 10 KBytes keep one decimal: 1536 bytes show as 1.5 and 102400 as 100. The
    // largest 32-bit rate needs 7 digits, well within the buffer.
    std::snprintf(buffer, sizeof buffer, kb < 10 ? "%.1f" : "%.0f", kb);
    text += ", data rate " + std::string(buffer) + " KBytes/s";
  }
  return text;
}

// Flattens the three records into one structure. The preferences, spatial.codec and the opaque
// codec settings are not passed on.
codecs::EncoderSettings CompressionSettings::ForEncoder() const {
  codecs::EncoderSettings e;
  e.codecType = spatial.codecType;
  e.depth = spatial.depth;
  e.spatialQuality = spatial.spatialQuality;
  e.temporalQuality = temporal.temporalQuality;
  e.keyFrameRate = temporal.keyFrameRate;
  e.frameRate = temporal.frameRate;
  e.dataRate = dataRate.dataRate;
  e.frameDuration = dataRate.frameDuration;
  e.minSpatialQuality = dataRate.minSpatialQuality;
  e.minTemporalQuality = dataRate.minTemporalQuality;
  return e;
}

}  // namespace lumora::platform::compression
