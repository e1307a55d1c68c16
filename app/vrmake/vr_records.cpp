/*
 * Turns the VR record structs into fixed-size big-endian byte blocks and back, one Encode and
 * Decode pair per record. Each Encode starts from a zero-filled block of kSize bytes and puts the
 * fields at fixed offsets, so stored fields that have no member stay zero. Each Decode reads the
 * same offsets without looking at the block's length, which is why the caller has to check it
 * first. The two halves of a pair share nothing but these literal offsets, so a change to one
 * needs the same change in the other. Only ResolvedType interprets a value instead of copying it.
 */
#include "vrmake/vr_records.h"

namespace app::vr {

// The fields end at byte 16; bytes 16 to 23 are left zero by the fill and complete the 24-byte
// record.
Bytes WorldHeader::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU32(b, 4, nameAtomId);
  PutU32(b, 8, defaultNodeId);
  PutU32(b, 12, flags);
  return b;
}

// Replaces all the member defaults with stored values, so an all-zero block gives version 0 and
// default node 0, not the 2 and 1 of a fresh WorldHeader.
WorldHeader WorldHeader::Decode(const Bytes& b) {
  WorldHeader h;
  h.majorVersion = GetU16(b, 0);
  h.minorVersion = GetU16(b, 2);
  h.nameAtomId = GetU32(b, 4);
  h.defaultNodeId = GetU32(b, 8);
  h.flags = GetU32(b, 12);
  return h;
}

// Has the same shape as the world header: 16 bytes of fields, then 8 zero bytes up to kSize.
Bytes NodeLocation::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU32(b, 4, nodeType);
  PutU32(b, 8, locationFlags);
  PutU32(b, 12, locationData);
  return b;
}

// The node type is taken as stored, without a check that it is 'pano' or 'obje'.
NodeLocation NodeLocation::Decode(const Bytes& b) {
  NodeLocation l;
  l.majorVersion = GetU16(b, 0);
  l.minorVersion = GetU16(b, 2);
  l.nodeType = GetU32(b, 4);
  l.locationFlags = GetU32(b, 8);
  l.locationData = GetU32(b, 12);
  return l;
}

// The node ID sits at 8, after the type; bytes 20 to 27 have no member and stay zero.
Bytes NodeHeader::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU32(b, 4, nodeType);
  PutU32(b, 8, nodeId);
  PutU32(b, 12, nameAtomId);
  PutU32(b, 16, commentAtomId);
  return b;
}

// Both atom IDs are returned as plain numbers; finding the atoms they refer to is left to the
// caller.
NodeHeader NodeHeader::Decode(const Bytes& b) {
  NodeHeader h;
  h.majorVersion = GetU16(b, 0);
  h.minorVersion = GetU16(b, 2);
  h.nodeType = GetU32(b, 4);
  h.nodeId = GetU32(b, 8);
  h.nameAtomId = GetU32(b, 12);
  h.commentAtomId = GetU32(b, 16);
  return h;
}

// Fields and gaps alternate here, so the offsets do not simply run on: 12 bytes are skipped after
// the comment ID, 8 after the best view, and the last 8 of the 68 follow the flags.
Bytes HotspotInfo::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU32(b, 4, type);
  PutU32(b, 8, nameAtomId);
  PutU32(b, 12, commentAtomId);
  // Cursor IDs at 16, 20, 24 stay 0: the viewer's own cursors.
  PutF32(b, 28, bestPan);
  PutF32(b, 32, bestTilt);
  PutF32(b, 36, bestFieldOfView);
  // Best view centre (two floats at 40) stays 0, the middle of the view.
  PutU16(b, 48, std::uint16_t(bounds.top));
  // The rectangle is stored as top, left, bottom, right in 16 bits each. The cast keeps the bit
  // pattern of a negative edge: -10 is stored as 0xFFF6.
  PutU16(b, 50, std::uint16_t(bounds.left));
  PutU16(b, 52, std::uint16_t(bounds.bottom));
  PutU16(b, 54, std::uint16_t(bounds.right));
  PutU32(b, 56, flags);
  return b;
}

// Cursor IDs and the view centre are not kept, so decoding a record that has them set and encoding
// it again writes zeros in their place.
HotspotInfo HotspotInfo::Decode(const Bytes& b) {
  HotspotInfo h;
  h.majorVersion = GetU16(b, 0);
  h.minorVersion = GetU16(b, 2);
  h.type = GetU32(b, 4);
  h.nameAtomId = GetU32(b, 8);
  h.commentAtomId = GetU32(b, 12);
  h.bestPan = GetF32(b, 28);
  h.bestTilt = GetF32(b, 32);
  h.bestFieldOfView = GetF32(b, 36);
  // The cast to int16_t brings the sign back, 0xFFF6 becoming -10 again. The braces fill Rect in
  // its declaration order, which therefore has to be top, left, bottom, right.
  h.bounds = {std::int16_t(GetU16(b, 48)), std::int16_t(GetU16(b, 50)), std::int16_t(GetU16(b, 52)),
              std::int16_t(GetU16(b, 54))};
  h.flags = GetU32(b, 56);
  return h;
}

// The target node is at 4 and the arrival view starts at 32; the 24 bytes between them and the 24
// bytes after the view, 48 to 71, stay zero.
Bytes LinkData::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU32(b, 4, toNodeId);
  // The view to leave from (valid flags at 8) is not given: flags 0.
  PutU32(b, 32, toValidFlags);
  // The three angles are written whatever toValidFlags says. With flags 5 (bits 0 and 2) pan and
  // field of view count, and the tilt stored at 40 is marked as not given.
  PutF32(b, 36, toPan);
  PutF32(b, 40, toTilt);
  PutF32(b, 44, toFieldOfView);
  return b;
}

// Reads the arrival view alone; a departure view present in the bytes is dropped. Check
// toValidFlags before using an angle, as an unset one still holds a number.
LinkData LinkData::Decode(const Bytes& b) {
  LinkData l;
  l.majorVersion = GetU16(b, 0);
  l.minorVersion = GetU16(b, 2);
  l.toNodeId = GetU32(b, 4);
  l.toValidFlags = GetU32(b, 32);
  l.toPan = GetF32(b, 36);
  l.toTilt = GetF32(b, 40);
  l.toFieldOfView = GetF32(b, 44);
  return l;
}

// The record is packed: the 32-bit index starts at 6, directly after the 16-bit resolution, so a
// padded C++ struct could not be copied over it.
Bytes TrackRefEntry::Encode() const {
  Bytes b(kSize, 0);
  PutU32(b, 0, type);
  PutU16(b, 4, resolution);
  PutU32(b, 6, index);
  return b;
}

// `at` is a byte offset, not an entry number: the third entry of an array is at 20 and its index
// at 26. The caller makes sure that at + kSize does not pass the end.
TrackRefEntry TrackRefEntry::Decode(const Bytes& b, std::size_t at) {
  TrackRefEntry e;
  e.type = GetU32(b, at);
  e.resolution = GetU16(b, at + 4);
  e.index = GetU32(b, at + 6);
  return e;
}

// Limits come first, as minimum and maximum pairs for pan, tilt and field of view, and the three
// defaults follow. ObjectRecord orders its angles differently, so offsets cannot be carried over
// from one to the other.
Bytes PanoramaRecord::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU32(b, 4, imageTrackRef);
  PutU32(b, 8, hotspotTrackRef);
  PutF32(b, 12, minPan);
  PutF32(b, 16, maxPan);
  PutF32(b, 20, minTilt);
  PutF32(b, 24, maxTilt);
  PutF32(b, 28, minFieldOfView);
  PutF32(b, 32, maxFieldOfView);
  PutF32(b, 36, defaultPan);
  PutF32(b, 40, defaultTilt);
  PutF32(b, 44, defaultFieldOfView);
  // The image takes 12 bytes, two 32-bit sizes and two 16-bit tile counts, and the hotspot picture
  // repeats that layout 12 bytes further on, at 60.
  PutU32(b, 48, imageWidth);
  PutU32(b, 52, imageHeight);
  PutU16(b, 56, imageTilesX);
  PutU16(b, 58, imageTilesY);
  PutU32(b, 60, hotspotWidth);
  PutU32(b, 64, hotspotHeight);
  PutU16(b, 68, hotspotTilesX);
  PutU16(b, 70, hotspotTilesY);
  PutU32(b, 72, flags);
  PutU32(b, 76, panoramaType);
  return b;
}

// Takes 80 of the 84 bytes; the last four have no member. A stored panoramaType of 0 is kept as 0
// here, and ResolvedType gives it a meaning.
PanoramaRecord PanoramaRecord::Decode(const Bytes& b) {
  PanoramaRecord p;
  p.majorVersion = GetU16(b, 0);
  p.minorVersion = GetU16(b, 2);
  p.imageTrackRef = GetU32(b, 4);
  p.hotspotTrackRef = GetU32(b, 8);
  p.minPan = GetF32(b, 12);
  p.maxPan = GetF32(b, 16);
  p.minTilt = GetF32(b, 20);
  p.maxTilt = GetF32(b, 24);
  p.minFieldOfView = GetF32(b, 28);
  p.maxFieldOfView = GetF32(b, 32);
  p.defaultPan = GetF32(b, 36);
  p.defaultTilt = GetF32(b, 40);
  p.defaultFieldOfView = GetF32(b, 44);
  p.imageWidth = GetU32(b, 48);
  p.imageHeight = GetU32(b, 52);
  p.imageTilesX = GetU16(b, 56);
  p.imageTilesY = GetU16(b, 58);
  p.hotspotWidth = GetU32(b, 60);
  p.hotspotHeight = GetU32(b, 64);
  p.hotspotTilesX = GetU16(b, 68);
  p.hotspotTilesY = GetU16(b, 70);
  p.flags = GetU32(b, 72);
  p.panoramaType = GetU32(b, 76);
  return p;
}

// A nonzero type wins and the flags are then ignored, even if the type is not one of the known
// ones.
lumora::OSType PanoramaRecord::ResolvedType() const {
  if (panoramaType != 0) return panoramaType;
  // For type 0 bit 0 alone decides: flags 1 and 3 give 'hcyl', flags 0 and 2 give 'vcyl'.
  return (flags & 1) ? kHcyl : kVcyl;
}

// Fills all 88 bytes without gaps: six 16-bit values up to 12, three 32-bit ones up to 24,
// fourteen floats up to 80, then two 32-bit settings words.
Bytes ObjectRecord::Encode() const {
  Bytes b(kSize, 0);
  PutU16(b, 0, majorVersion);
  PutU16(b, 2, minorVersion);
  PutU16(b, 4, movieType);
  PutU16(b, 6, viewStateCount);
  PutU16(b, 8, defaultViewState);
  PutU16(b, 10, mouseDownViewState);
  PutU32(b, 12, viewDuration);
  PutU32(b, 16, columns);
  PutU32(b, 20, rows);
  PutF32(b, 24, mouseMotionScale);
  // Each angle is stored as minimum, maximum, default; for the field of view the middle one is the
  // member fieldOfView.
  PutF32(b, 28, minPan);
  PutF32(b, 32, maxPan);
  PutF32(b, 36, defaultPan);
  PutF32(b, 40, minTilt);
  PutF32(b, 44, maxTilt);
  PutF32(b, 48, defaultTilt);
  PutF32(b, 52, minFieldOfView);
  PutF32(b, 56, fieldOfView);
  PutF32(b, 60, defaultFieldOfView);
  PutF32(b, 64, defaultViewCenterH);
  PutF32(b, 68, defaultViewCenterV);
  PutF32(b, 72, viewRate);
  PutF32(b, 76, frameRate);
  PutU32(b, 80, animationSettings);
  PutU32(b, 84, controlSettings);
  return b;
}

// Counts and limits are taken as stored, zeros included, so a caller that divides by columns or
// rows has to check them itself.
ObjectRecord ObjectRecord::Decode(const Bytes& b) {
  ObjectRecord o;
  o.majorVersion = GetU16(b, 0);
  o.minorVersion = GetU16(b, 2);
  o.movieType = GetU16(b, 4);
  o.viewStateCount = GetU16(b, 6);
  o.defaultViewState = GetU16(b, 8);
  o.mouseDownViewState = GetU16(b, 10);
  o.viewDuration = GetU32(b, 12);
  o.columns = GetU32(b, 16);
  o.rows = GetU32(b, 20);
  o.mouseMotionScale = GetF32(b, 24);
  o.minPan = GetF32(b, 28);
  o.maxPan = GetF32(b, 32);
  o.defaultPan = GetF32(b, 36);
  o.minTilt = GetF32(b, 40);
  o.maxTilt = GetF32(b, 44);
  o.defaultTilt = GetF32(b, 48);
  o.minFieldOfView = GetF32(b, 52);
  o.fieldOfView = GetF32(b, 56);
  o.defaultFieldOfView = GetF32(b, 60);
  o.defaultViewCenterH = GetF32(b, 64);
  o.defaultViewCenterV = GetF32(b, 68);
  o.viewRate = GetF32(b, 72);
  o.frameRate = GetF32(b, 76);
  o.animationSettings = GetU32(b, 80);
  o.controlSettings = GetU32(b, 84);
  return o;
}

}  // namespace app::vr
