// Pixel maps, colour tables and off-screen images: the in-memory records the
// imaging, drawing and codec families share.
//
// 32-bit pixel maps hold 4 bytes per pixel in the order alpha, red, green,
// blue; 8-bit maps are indexed through their colour table. Rectangles are
// (top, left, bottom, right).
#pragma once

#include <cstdint>

#include <lumora/types.h>

namespace lumora {

struct ColorSpec {
  std::int16_t value;
  RGBColor rgb;
};

struct ColorTable {
  std::int32_t ctSeed;
  std::int16_t ctFlags;
  std::int16_t ctSize;  // number of entries minus one
  ColorSpec ctTable[1];
};
using CTabHandle = Handle;  // a Handle whose data is a ColorTable

inline constexpr std::uint16_t kPixMapRowBytesFlag = 0x8000;  // set in rowBytes of pixel maps
inline constexpr std::uint16_t kRowBytesMask = 0x3FFF;       // the byte count itself

struct PixMap {
  Ptr baseAddr;
  std::uint16_t rowBytes;  // kPixMapRowBytesFlag | bytes per row (low 14 bits)
  Rect bounds;
  std::int16_t pmVersion;
  std::int16_t packType;
  std::int32_t packSize;
  Fixed hRes;  // 72 dpi = 0x00480000
  Fixed vRes;
  std::int16_t pixelType;  // 0 indexed, 16 direct
  std::int16_t pixelSize;  // 8 or 32 (1, 2, 4, 16 and 24 are read too)
  std::int16_t cmpCount;
  std::int16_t cmpSize;
  OSType pixelFormat;  // 32 = 'ARGB' order as above, 8 = indexed
  CTabHandle pmTable;  // colour table of indexed maps
  Word reserved;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

inline int RowBytesOf(const PixMap& pm) { return pm.rowBytes & kRowBytesMask; }

// Off-screen image flags (NewOffscreenImage).
inline constexpr std::uint32_t kOffscreenPixelsPurgeable = 1u << 0;
inline constexpr std::uint32_t kOffscreenNoNewDevice = 1u << 1;
inline constexpr std::uint32_t kOffscreenUseTempMem = 1u << 2;
inline constexpr std::uint32_t kOffscreenKeepLocal = 1u << 3;

// Image compression quality levels (spatial and temporal), 0 .. 0x400.
inline constexpr std::uint32_t kCodecMinQuality = 0x000;
inline constexpr std::uint32_t kCodecLowQuality = 0x100;
inline constexpr std::uint32_t kCodecNormalQuality = 0x200;
inline constexpr std::uint32_t kCodecHighQuality = 0x300;
inline constexpr std::uint32_t kCodecMaxQuality = 0x3FF;
inline constexpr std::uint32_t kCodecLosslessQuality = 0x400;

}  // namespace lumora
