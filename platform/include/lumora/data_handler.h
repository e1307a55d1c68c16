// Data handler requests, shared by the platform's data handlers and the
// components that call them. A data handler is a component of type 'dhlr'
// whose subtype is the data reference type it reads and writes ('alis': a
// handle holding an alias record).
//
// Each request is a component call with the selector below; its parameters
// follow as words in the order given (after the instance, which is not a
// parameter). 64-bit offsets travel as one word. Out parameters are
// addresses. Every request answers a result code (0 on success).
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora {

inline constexpr OSType kDataHandlerComponentType = FourCharCode("dhlr");
inline constexpr OSType kAliasDataReferenceType = FourCharCode("alis");

// Capabilities asked of FindDataHandlerFor and OpenDataHandlerFor.
inline constexpr std::int32_t kDataHandlerCanRead = 0x01;
inline constexpr std::int32_t kDataHandlerCanWrite = 0x08;

// (Handle dataRef): the data reference the handler works on. The handler
// keeps its own copy; the caller still owns the handle.
inline constexpr std::int16_t kDataHandlerSetDataReferenceSelect = 0x0001;
inline constexpr int kDataHandlerSetDataReferenceParams = 1;

// (Handle* out): a new handle with a copy of the data reference; the caller
// disposes it.
inline constexpr std::int16_t kDataHandlerGetDataReferenceSelect = 0x0002;
inline constexpr int kDataHandlerGetDataReferenceParams = 1;

// (OSType type, Handle* out): the data reference as a reference of `type`
// ('alis'), in a new handle the caller disposes.
inline constexpr std::int16_t kDataHandlerGetDataReferenceAsTypeSelect = 0x0003;
inline constexpr int kDataHandlerGetDataReferenceAsTypeParams = 2;

// (OSType creator, Boolean deleteExisting): creates the file; with
// deleteExisting 0 an existing file is refused with -48.
inline constexpr std::int16_t kDataHandlerCreateDataFileSelect = 0x0004;
inline constexpr int kDataHandlerCreateDataFileParams = 2;

// (OSType fileType): the file's type, kept now or at creation.
inline constexpr std::int16_t kDataHandlerSetDataFileTypeSelect = 0x0005;
inline constexpr int kDataHandlerSetDataFileTypeParams = 1;

// (): opens the existing file for writing (and reading); -43 when it is missing.
inline constexpr std::int16_t kDataHandlerOpenDataForWritingSelect = 0x0006;
inline constexpr int kDataHandlerOpenDataForWritingParams = 0;

// ()
inline constexpr std::int16_t kDataHandlerCloseDataForWritingSelect = 0x0007;
inline constexpr int kDataHandlerCloseDataForWritingParams = 0;

// ()
inline constexpr std::int16_t kDataHandlerOpenDataForReadingSelect = 0x0008;
inline constexpr int kDataHandlerOpenDataForReadingParams = 0;

// ()
inline constexpr std::int16_t kDataHandlerCloseDataForReadingSelect = 0x0009;
inline constexpr int kDataHandlerCloseDataForReadingParams = 0;

// (std::int64_t* out): the size of the data in bytes.
inline constexpr std::int16_t kDataHandlerGetDataSize64Select = 0x000A;
inline constexpr int kDataHandlerGetDataSize64Params = 1;

// (std::int32_t* out): the same; -1309 when it does not fit in 32 bits.
inline constexpr std::int16_t kDataHandlerGetDataSize32Select = 0x000B;
inline constexpr int kDataHandlerGetDataSize32Params = 1;

// (const void* data, std::int64_t offset, std::int32_t size, Boolean synchronous):
// writes the bytes at the offset (past the end the file grows). Needs the data
// open for writing (-38 otherwise); -34 when the disk is full. Writes are
// always done before the request returns.
inline constexpr std::int16_t kDataHandlerWriteData64Select = 0x000C;
inline constexpr int kDataHandlerWriteData64Params = 4;

// (const void* data, std::uint32_t offset, std::int32_t size)
inline constexpr std::int16_t kDataHandlerWriteData32Select = 0x000D;
inline constexpr int kDataHandlerWriteData32Params = 3;

// (void* buffer, std::int64_t offset, std::int32_t size): reads exactly size
// bytes; -39 when the data ends first. Needs the data open for reading or writing.
inline constexpr std::int16_t kDataHandlerReadData64Select = 0x000E;
inline constexpr int kDataHandlerReadData64Params = 3;

}  // namespace lumora
