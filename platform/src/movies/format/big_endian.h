// Big-endian reading over a bounded span and writing into a byte vector, the
// two primitives every atom of the movie file is read and written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "movies/model.h"

namespace lumora::platform::movies::format {

// Reads numbers from [data, data + size). A read past the end yields 0 and
// marks the reader failed, so a parser can read a whole record and check
// ok() once.
class SpanReader {
 public:
  SpanReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  const std::uint8_t* current() const { return data_ + pos_; }

  bool Has(std::size_t n) {
    if (!ok_ || n > size_ - pos_) ok_ = false;
    return ok_;
  }
  void Skip(std::size_t n) {
    if (Has(n)) pos_ += n;
  }
  std::uint8_t U8() { return Has(1) ? data_[pos_++] : 0; }
  std::uint16_t U16() {
    if (!Has(2)) return 0;
    std::uint16_t v = std::uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::uint32_t U32() {
    if (!Has(4)) return 0;
    std::uint32_t v = std::uint32_t(data_[pos_]) << 24 | std::uint32_t(data_[pos_ + 1]) << 16 |
                      std::uint32_t(data_[pos_ + 2]) << 8 | std::uint32_t(data_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  std::uint64_t U64() {
    std::uint64_t hi = U32();
    return hi << 32 | U32();
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  Bytes Take(std::size_t n) {
    if (!Has(n)) return {};
    Bytes out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return std::uint16_t(p[0] << 8 | p[1]);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}
inline void StoreU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}

// Appends big-endian numbers and atoms to a byte vector. Atoms nest:
// Begin() writes a header with a placeholder size, End() patches it.
class AtomWriter {
 public:
  explicit AtomWriter(Bytes* out) : out_(out) {}

  void U8(std::uint8_t v) { out_->push_back(v); }
  void U16(std::uint16_t v) {
    U8(std::uint8_t(v >> 8));
    U8(std::uint8_t(v));
  }
  void U32(std::uint32_t v) {
    std::uint8_t b[4];
    StoreU32(b, v);
    out_->insert(out_->end(), b, b + 4);
  }
  void U64(std::uint64_t v) {
    U32(std::uint32_t(v >> 32));
    U32(std::uint32_t(v));
  }
  void Zeros(std::size_t n) { out_->insert(out_->end(), n, 0); }
  void Append(const Bytes& bytes) { out_->insert(out_->end(), bytes.begin(), bytes.end()); }
  void Append(const std::uint8_t* data, std::size_t n) {
    out_->insert(out_->end(), data, data + n);
  }

  // Starts an atom; returns the position to give to End().
  std::size_t Begin(OSType type) {
    std::size_t at = out_->size();
    U32(0);
    U32(type);
    return at;
  }
  // A full atom: header, then version and 24-bit flags.
  std::size_t BeginFull(OSType type, std::uint8_t version, std::uint32_t flags) {
    std::size_t at = Begin(type);
    U32(std::uint32_t(version) << 24 | (flags & 0xFFFFFF));
    return at;
  }
  // Patches the size of the atom started at `at`; false when it exceeds 32 bits.
  bool End(std::size_t at) {
    std::size_t size = out_->size() - at;
    if (size > 0xFFFFFFFFu) return false;
    StoreU32(out_->data() + at, std::uint32_t(size));
    return true;
  }

  std::size_t size() const { return out_->size(); }
  std::uint8_t* data() { return out_->data(); }

 private:
  Bytes* out_;
};

}  // namespace lumora::platform::movies::format
