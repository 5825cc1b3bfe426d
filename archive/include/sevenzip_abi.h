/* Declarations for talking to 7-Zip's archive library (7z.so) directly.
 *
 * Written from 7-Zip's published interface description, not copied from it: the
 * COM-style objects use the Windows vtable order (QueryInterface, AddRef,
 * Release, then the interface's own methods) and, in the Linux build this system
 * loads, no virtual destructor slot (GetModuleProp(0) reports 0; a library that
 * reports anything else is refused by the loader). HRESULT is 32-bit; strings
 * are wchar_t (UTF-32 here) behind a 32-bit length prefix and must be made and
 * freed with the library's own SysAllocString / SysFreeString / VariantClear.
 *
 * Header-only and C++: shared by the archive library's 7-Zip reader, its
 * direct test path and the viewer's batch extraction.
 */
#ifndef VRELLZIP_SEVENZIP_ABI_H
#define VRELLZIP_SEVENZIP_ABI_H

#include <cstdint>
#include <cstring>

namespace sevenzip {

using HRes = int32_t;
using PropId = uint32_t;
using VarType = uint16_t;
using Bstr = wchar_t*;

constexpr HRes kOk = 0;
constexpr HRes kFalse = 1;
constexpr HRes kNotImpl = static_cast<HRes>(0x80004001u);
constexpr HRes kNoInterface = static_cast<HRes>(0x80004002u);
constexpr HRes kPointer = static_cast<HRes>(0x80004003u);
constexpr HRes kAbort = static_cast<HRes>(0x80004004u);
constexpr HRes kFail = static_cast<HRes>(0x80004005u);
constexpr HRes kOutOfMemory = static_cast<HRes>(0x8007000Eu);
constexpr HRes kInvalidArg = static_cast<HRes>(0x80070057u);
// CreateObject of a class the library does not offer (a handler's writing side it lacks).
constexpr HRes kClassNotAvailable = static_cast<HRes>(0x80040111u);

inline HRes FromErrno(int e) { return e > 0 ? static_cast<HRes>(0x80070000u | (static_cast<uint32_t>(e) & 0xFFFF)) : e; }

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
inline bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// {23170F69-40C1-278A-0000-00gg00ii0000}
constexpr Guid InterfaceId(uint8_t group, uint8_t id) {
  return Guid{0x23170F69u, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}
// {23170F69-40C1-278A-1000-000110ff0000}
constexpr Guid HandlerClassId(uint8_t formatId) {
  return Guid{0x23170F69u, 0x40C1, 0x278A, {0x10, 0, 0, 0x01, 0x10, formatId, 0, 0}};
}
constexpr Guid kIidUnknown{0x00000000u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIidSequentialInStream = InterfaceId(3, 0x01);
constexpr Guid kIidSequentialOutStream = InterfaceId(3, 0x02);
constexpr Guid kIidInStream = InterfaceId(3, 0x03);
constexpr Guid kIidStreamGetSize = InterfaceId(3, 0x06);
constexpr Guid kIidProgress = InterfaceId(0, 0x05);
constexpr Guid kIidCryptoGetTextPassword = InterfaceId(5, 0x10);
constexpr Guid kIidArchiveOpenCallback = InterfaceId(6, 0x10);
constexpr Guid kIidArchiveExtractCallback = InterfaceId(6, 0x20);
constexpr Guid kIidArchiveOpenVolumeCallback = InterfaceId(6, 0x30);
constexpr Guid kIidInArchive = InterfaceId(6, 0x60);
constexpr Guid kIidSetProperties = InterfaceId(6, 0x03);
constexpr Guid kIidOutStream = InterfaceId(3, 0x04);
constexpr Guid kIidCryptoGetTextPassword2 = InterfaceId(5, 0x11);
constexpr Guid kIidArchiveUpdateCallback = InterfaceId(6, 0x80);
constexpr Guid kIidOutArchive = InterfaceId(6, 0xA0);

// Variant types used here.
enum : VarType {
  kVtEmpty = 0,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtBstr = 8,
  kVtBool = 11,
  kVtUi1 = 17,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtInt = 22,
  kVtUint = 23,
  kVtFiletime = 64,
};

struct FileTime {
  uint32_t low;
  uint32_t high;
};

struct PropVariant {
  VarType vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    int16_t boolVal;  // VARIANT_BOOL: -1 true, 0 false
    int16_t iVal;
    uint16_t uiVal;
    int32_t lVal;
    uint32_t ulVal;
    int64_t hVal;
    uint64_t uhVal;
    FileTime filetime;
    Bstr bstrVal;
    uint8_t bVal;
  };
};
static_assert(sizeof(PropVariant) == 16, "PROPVARIANT layout");

// Item and archive property ids.
enum : PropId {
  kpidPath = 3,
  kpidName = 4,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidPackSize = 8,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidSolid = 13,
  kpidEncrypted = 15,
  kpidCRC = 19,
  kpidMethod = 22,
  kpidIsAnti = 21,
  kpidHostOS = 23,
  kpidBlock = 27,
  kpidComment = 28,
  kpidPosixAttrib = 53,
};

// Handler (format) property ids of GetHandlerProperty2.
enum : PropId { kHandlerName = 0, kHandlerClassId = 1, kHandlerExtension = 2, kHandlerSignature = 6, kHandlerMultiSignature = 7 };
// Method (codec) property ids of GetMethodProperty.
enum : PropId { kMethodId = 0, kMethodName = 1, kMethodDecoder = 2 };
// Module property ids of GetModuleProp.
enum : PropId { kModuleInterfaceType = 0, kModuleVersion = 1 };

// Ask modes of IArchiveExtractCallback::GetStream / PrepareOperation.
enum : int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
// Operation results of SetOperationResult.
enum : int32_t {
  kOpOk = 0,
  kOpUnsupportedMethod = 1,
  kOpDataError = 2,
  kOpCrcError = 3,
  kOpUnavailable = 4,
  kOpUnexpectedEnd = 5,
  kOpDataAfterEnd = 6,
  kOpIsNotArc = 7,
  kOpHeadersError = 8,
  kOpWrongPassword = 9,
};
// Seek origins.
enum : uint32_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

struct IUnknown {
  virtual HRes QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

struct ISequentialInStream : IUnknown {
  virtual HRes Read(void* data, uint32_t size, uint32_t* processed) = 0;
};
struct IInStream : ISequentialInStream {
  virtual HRes Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;
};
struct IStreamGetSize : IUnknown {
  virtual HRes GetSize(uint64_t* size) = 0;
};
struct ISequentialOutStream : IUnknown {
  virtual HRes Write(const void* data, uint32_t size, uint32_t* processed) = 0;
};

struct IOutStream : ISequentialOutStream {
  virtual HRes Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;
  virtual HRes SetSize(uint64_t newSize) = 0;
};

struct IProgress : IUnknown {
  virtual HRes SetTotal(uint64_t total) = 0;
  virtual HRes SetCompleted(const uint64_t* completed) = 0;
};

struct ICryptoGetTextPassword : IUnknown {
  virtual HRes CryptoGetTextPassword(Bstr* password) = 0;
};

// The password of an archive being written; passwordIsDefined 0 writes it unencrypted.
struct ICryptoGetTextPassword2 : IUnknown {
  virtual HRes CryptoGetTextPassword2(int32_t* passwordIsDefined, Bstr* password) = 0;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HRes SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
  virtual HRes SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;
};

struct IArchiveOpenVolumeCallback : IUnknown {
  virtual HRes GetProperty(PropId propId, PropVariant* value) = 0;
  virtual HRes GetStream(const wchar_t* name, IInStream** stream) = 0;
};

struct IArchiveExtractCallback : IProgress {
  virtual HRes GetStream(uint32_t index, ISequentialOutStream** stream, int32_t askMode) = 0;
  virtual HRes PrepareOperation(int32_t askMode) = 0;
  virtual HRes SetOperationResult(int32_t result) = 0;
};

struct IInArchive : IUnknown {
  virtual HRes Open(IInStream* stream, const uint64_t* maxCheckStartPosition,
                    IArchiveOpenCallback* callback) = 0;
  virtual HRes Close() = 0;
  virtual HRes GetNumberOfItems(uint32_t* count) = 0;
  virtual HRes GetProperty(uint32_t index, PropId propId, PropVariant* value) = 0;
  virtual HRes Extract(const uint32_t* indices, uint32_t count, int32_t testMode,
                       IArchiveExtractCallback* callback) = 0;
  virtual HRes GetArchiveProperty(PropId propId, PropVariant* value) = 0;
  virtual HRes GetNumberOfProperties(uint32_t* count) = 0;
  virtual HRes GetPropertyInfo(uint32_t index, Bstr* name, PropId* propId, VarType* type) = 0;
  virtual HRes GetNumberOfArchiveProperties(uint32_t* count) = 0;
  virtual HRes GetArchivePropertyInfo(uint32_t index, Bstr* name, PropId* propId, VarType* type) = 0;
};

// What a handler asks of the items it writes: newData/newProps 1 for an item taken
// from outside (indexInArchive then (uint32_t)-1), its properties and its data.
struct IArchiveUpdateCallback : IProgress {
  virtual HRes GetUpdateItemInfo(uint32_t index, int32_t* newData, int32_t* newProps, uint32_t* indexInArchive) = 0;
  virtual HRes GetProperty(uint32_t index, PropId propId, PropVariant* value) = 0;
  virtual HRes GetStream(uint32_t index, ISequentialInStream** stream) = 0;
  virtual HRes SetOperationResult(int32_t result) = 0;
};

// The writing side of a handler, asked of the same object as IInArchive.
struct IOutArchive : IUnknown {
  virtual HRes UpdateItems(ISequentialOutStream* stream, uint32_t count, IArchiveUpdateCallback* callback) = 0;
  virtual HRes GetFileTimeType(uint32_t* type) = 0;
};

// Handler settings such as "mt" (threads), "x" (level) or "s" (solid blocks);
// names are plain wide strings.
struct ISetProperties : IUnknown {
  virtual HRes SetProperties(const wchar_t* const* names, const PropVariant* values, uint32_t count) = 0;
};

// Exports of the library.
extern "C" {
typedef HRes (*CreateObjectFn)(const Guid* classId, const Guid* iid, void** out);
typedef HRes (*GetNumberOfFormatsFn)(uint32_t* count);
typedef HRes (*GetHandlerProperty2Fn)(uint32_t formatIndex, PropId propId, PropVariant* value);
// IsArc answers 0 (no), 1 (yes) or 2 (needs more bytes).
typedef uint32_t (*IsArcFn)(const uint8_t* data, size_t size);
typedef HRes (*GetIsArcFn)(uint32_t formatIndex, IsArcFn* isArc);
typedef HRes (*GetNumberOfMethodsFn)(uint32_t* count);
typedef HRes (*GetMethodPropertyFn)(uint32_t index, PropId propId, PropVariant* value);
typedef HRes (*GetModulePropFn)(PropId propId, PropVariant* value);
typedef Bstr (*SysAllocStringFn)(const wchar_t* text);
typedef void (*SysFreeStringFn)(Bstr text);
typedef HRes (*VariantClearFn)(PropVariant* value);
}

}  // namespace sevenzip

#endif /* VRELLZIP_SEVENZIP_ABI_H */
