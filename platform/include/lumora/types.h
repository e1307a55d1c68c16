// The host ABI's basic types, shared by the platform and the plug-in.
//
// We run 64-bit: every "word" that crosses the dispatcher is a uintptr_t.
// Records that are stored in files, atoms, resources or settings keep their
// exact byte layout; in-memory records are plain C++ structs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora {

using Word = std::uintptr_t;

using OSErr = std::int16_t;            // 16-bit host result code
using OSStatus = std::int32_t;         // 32-bit host result code
using ComponentResult = std::int32_t;  // result of a component request
using OSType = std::uint32_t;          // four-character code, compared numerically
using FourCC = OSType;
using Boolean = std::uint8_t;
using Fixed = std::int32_t;  // 16.16 signed fixed point, 1.0 = 0x00010000
using Fract = std::int32_t;  // 2.30 signed fixed point
using BlockSize = std::int64_t;

using Ptr = char*;
using Handle = char**;  // relocatable block: *h is the data

using TimeValue = std::int32_t;
using TimeValue64 = std::int64_t;
using TimeScale = std::int32_t;

// Builds a four-character code from a literal: FourCharCode("moov").
constexpr OSType FourCharCode(const char (&s)[5]) {
  return (OSType(std::uint8_t(s[0])) << 24) | (OSType(std::uint8_t(s[1])) << 16) |
         (OSType(std::uint8_t(s[2])) << 8) | OSType(std::uint8_t(s[3]));
}

// Opaque objects of the platform. The plug-in only ever holds their addresses.
struct OpaqueMovie;
struct OpaqueTrack;
struct OpaqueMedia;
struct OpaqueUserData;
struct OpaqueTimeBase;
struct OpaqueComponent;
struct OpaqueComponentInstance;
struct OpaqueGWorld;
struct OpaqueGDevice;
struct OpaqueDialog;
struct OpaqueWindow;
struct OpaqueControl;
struct OpaqueMenu;

using Movie = OpaqueMovie*;
using Track = OpaqueTrack*;
using Media = OpaqueMedia*;
using UserData = OpaqueUserData*;
using TimeBase = OpaqueTimeBase*;
using Component = OpaqueComponent*;
using ComponentInstance = OpaqueComponentInstance*;
using GWorldPtr = OpaqueGWorld*;
using GDHandle = OpaqueGDevice*;
using DialogRef = OpaqueDialog*;
using WindowRef = OpaqueWindow*;
using ControlRef = OpaqueControl*;
using MenuRef = OpaqueMenu*;

using DataHandler = ComponentInstance;
using GraphicsImportComponent = ComponentInstance;

// Handle-based data of the platform.
using AliasHandle = Handle;
using PicHandle = Handle;
using RgnHandle = Handle;
using SampleDescriptionHandle = Handle;
using ImageDescriptionHandle = Handle;
using AtomContainer = Handle;  // the standard binary atom-container layout
using AtomRef = std::int32_t;  // byte offset of an atom inside its container, 0 = none
using AtomId = std::int32_t;
using AtomType = OSType;
constexpr AtomRef kParentIsContainer = 0;  // the root of a container as a parent

// Function addresses cross the ABI as words.
using ProcAddress = void (*)();

struct Rect {
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};

struct Point {
  std::int16_t v;
  std::int16_t h;
};

struct FixedPoint {
  Fixed x;
  Fixed y;
};

struct FixedRect {
  Fixed left;
  Fixed top;
  Fixed right;
  Fixed bottom;
};

// 3 x 3 transformation matrix: [0][0], [0][1], [1][0], [1][1], [2][0], [2][1] are
// 16.16; the third column is 2.30.
struct MatrixRecord {
  Fixed matrix[3][3];
};

struct RGBColor {
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue;
};

struct TimeRecord {
  TimeValue64 value;
  TimeScale scale;
  TimeBase base;
};

#pragma pack(push, 2)
// FileSpec: a file named by volume, directory and name, copied as a 262-byte block.
struct FileSpec {
  std::int16_t vRefNum;  // volume reference
  std::int32_t parID;    // parent directory id
  std::uint8_t name[256];  // length byte, then up to 255 bytes
};
#pragma pack(pop)
static_assert(sizeof(FileSpec) == 262, "FileSpec is a 262-byte record");

// A component description: what FindComponentMatching and
// GetComponentDescriptionOf speak.
struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  std::uint32_t componentFlags;
  std::uint32_t componentFlagsMask;
};

// One entry of AddSampleReferenceRecords: samples stored at an offset of the
// media's data reference.
struct SampleReferenceRecord {
  std::int64_t dataOffset;
  std::uint32_t dataSize;  // bytes of all the record's samples together
  TimeValue durationPerSample;
  std::uint32_t numberOfSamples;
  std::int16_t sampleFlags;  // bit 0: not a sync sample
};

}  // namespace lumora
