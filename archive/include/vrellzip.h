/* VrellZipLib: archive detection, listing and extraction behind a flat C interface.
 *
 * Everything crosses as plain records, opaque handles and NUL-terminated wide
 * strings (wchar_t; 32-bit UTF-32 on Linux). Every call that can fail returns an
 * HRESULT-style int32 code and keeps a per-thread last error with a wide message.
 *
 * The library exports its functions by name only (ELF has no ordinals); the
 * ordinal numbers stay part of the interface as VZL_Ordinal so that callers and
 * the function table agree on one numbering.
 */
#ifndef VRELLZIP_H
#define VRELLZIP_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(VRELLZIP_BUILDING)
#define VZL_API __attribute__((visibility("default")))
#else
#define VZL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Interface versions. A caller passes VZL_HEADER_VERSION to VZL_CreateLib. */
#define VZL_HEADER_VERSION 0x20260519u
#define VZL_MIN_HEADER_VERSION 0x20260513u

/* Result codes. */
#define VZL_S_OK ((int32_t)0x00000000)
#define VZL_E_INVALIDARG ((int32_t)0x80070057)
#define VZL_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define VZL_E_FAIL ((int32_t)0x80004005)
#define VZL_E_FILE_NOT_FOUND ((int32_t)0x80070002)
#define VZL_E_ACCESSDENIED ((int32_t)0x80070005)
#define VZL_E_INSUFFICIENT_BUFFER ((int32_t)0x8007007A)
#define VZL_E_CANCELLED ((int32_t)0xA0000017)
#define VZL_E_CRC ((int32_t)0xA0000018)
#define VZL_E_PASSWORD_REQUIRED ((int32_t)0xA0000020)
#define VZL_E_WRONG_PASSWORD ((int32_t)0xA0000021)
#define VZL_E_BAD_ARCHIVE ((int32_t)0xA0000035)
#define VZL_E_UNSUPPORTED ((int32_t)0xA0000048)
#define VZL_E_TEMP_FILE ((int32_t)0xA0000061)
#define VZL_E_HEADER_VERSION ((int32_t)0xA0000200)

/* Public format codes (VZL_DetectFormat*, VZL_ArchiveGetFormat, VZL_FormatToString). */
enum VZL_Format {
  VZL_FORMAT_UNKNOWN = 0,
  VZL_FORMAT_ZIP = 1,
  VZL_FORMAT_7Z = 2,
  VZL_FORMAT_RAR = 3,
  VZL_FORMAT_RAR5 = 4,
  VZL_FORMAT_TAR = 5,
  VZL_FORMAT_GZ = 6,
  VZL_FORMAT_BZ2 = 7,
  VZL_FORMAT_XZ = 8,
  VZL_FORMAT_ZSTD = 9,
  VZL_FORMAT_LZ4 = 10,
  VZL_FORMAT_LZMA = 11,
  VZL_FORMAT_LZH = 12,
  VZL_FORMAT_ARJ = 13,
  VZL_FORMAT_CAB = 14,
  VZL_FORMAT_ISO = 15,
  VZL_FORMAT_WIM = 16,
  VZL_FORMAT_ALZ = 17,
  VZL_FORMAT_EGG = 18,
  VZL_FORMAT_VIP = 19,
  VZL_FORMAT_BR = 20,
  VZL_FORMAT_Z = 21,
  VZL_FORMAT_TGZ = 22,
  VZL_FORMAT_TBZ2 = 23,
  VZL_FORMAT_TXZ = 24,
  VZL_FORMAT_TZST = 25,
  VZL_FORMAT_SPLIT = 26,
  VZL_FORMAT_UDF = 27,
  VZL_FORMAT_DEB = 28,
  VZL_FORMAT_RPM = 29,
  VZL_FORMAT_COMPOUND = 30,
  VZL_FORMAT_NSIS = 31,
  VZL_FORMAT_DMG = 32,
  VZL_FORMAT_XAR = 33,
  VZL_FORMAT_ASAR = 34
};

/* The fixed numbering of the whole interface. Families not present in this
 * build of the library keep their numbers reserved. */
enum VZL_Ordinal {
  VZL_ORD_CreateLib = 1,
  VZL_ORD_ReleaseLib = 2,
  VZL_ORD_GetLibVersion = 3,
  VZL_ORD_GetBuildString = 4,
  VZL_ORD_SetSevenZipDllPath = 5,
  VZL_ORD_SetDefaultCodepage = 6,
  VZL_ORD_SetLogCallback = 7,
  VZL_ORD_DetectFormatFromPath = 11,
  VZL_ORD_DetectFormatFromBuffer = 12,
  VZL_ORD_FormatToString = 13,
  VZL_ORD_OpenArchiveW = 20,
  VZL_ORD_OpenArchiveMemory = 21,
  VZL_ORD_OpenArchiveStream = 22,
  VZL_ORD_ArchiveClose = 23,
  VZL_ORD_ArchiveGetFormat = 30,
  VZL_ORD_ArchiveGetItemCount = 31,
  VZL_ORD_ArchiveGetItem = 32,
  VZL_ORD_ArchiveFindByName = 33,
  VZL_ORD_ArchiveIsEncrypted = 34,
  VZL_ORD_ArchiveIsSolid = 35,
  VZL_ORD_ArchiveGetComment = 36,
  VZL_ORD_ArchiveGetVolumeCount = 37,
  VZL_ORD_ArchiveGetVolumePath = 38,
  VZL_ORD_ArchiveSetPassword = 50,
  VZL_ORD_ArchiveSetPasswordCallback = 51,
  VZL_ORD_ArchiveSetProgressCallback = 52,
  VZL_ORD_ArchiveSetConflictCallback = 53,
  VZL_ORD_ArchiveSetCodepage = 54,
  VZL_ORD_ArchiveSetThreadCount = 55,
  VZL_ORD_ExtractItemToFile = 60,
  VZL_ORD_ExtractItemToBuffer = 61,
  VZL_ORD_ExtractItemToStream = 62,
  VZL_ORD_ExtractAll = 63,
  VZL_ORD_ExtractIndices = 64,
  VZL_ORD_TestArchive = 65,
  VZL_ORD_CreateBuilder = 70,
  VZL_ORD_ReleaseBuilder = 71,
  VZL_ORD_BuilderAddFile = 72,
  VZL_ORD_BuilderAddDirectory = 73,
  VZL_ORD_BuilderAddBuffer = 74,
  VZL_ORD_BuilderSetLevel = 75,
  VZL_ORD_BuilderSetEncryption = 76,
  VZL_ORD_BuilderSetSplitSize = 77,
  VZL_ORD_BuilderSetSolid = 78,
  VZL_ORD_BuilderSetThreadCount = 79,
  VZL_ORD_BuilderSetComment = 80,
  VZL_ORD_BuilderSetProgressCallback = 81,
  VZL_ORD_BuilderCommit = 82,
  VZL_ORD_BuilderSetZipMethod = 83,
  VZL_ORD_BuilderSetEncryptHeader = 84,
  VZL_ORD_GetLastError = 95,
  VZL_ORD_GetLastErrorMessage = 96
};

/* Opaque handles; only the library creates and frees them. */
typedef struct VZL_Lib VZL_Lib_t;
typedef struct VZL_Archive VZL_Archive_t;
typedef struct VZL_Builder VZL_Builder_t;

/* Stored by VZL_SetLogCallback. A builder created on the handle takes it over and
 * reports through it every input its archive leaves out (VZL_LOG_WARNING). */
typedef void (*VZL_LogCallback)(void* user, int32_t level, const wchar_t* message);

#define VZL_LOG_INFO 1
#define VZL_LOG_WARNING 2
#define VZL_LOG_ERROR 3

/* Item flags of VZL_ItemInfo.flags. */
#define VZL_ITEM_DIRECTORY 0x1u
#define VZL_ITEM_ENCRYPTED 0x2u

/* One listed entry. The caller sets struct_size (at least 44) to the bytes it
 * allocated; the library fills at most 112 bytes and writes back how many. The
 * string pointers (written only when struct_size is at least 80) belong to the
 * archive handle and stay valid until it is closed. */
typedef struct VZL_ItemInfo {
  uint32_t struct_size;  /*  0 */
  uint32_t index;        /*  4 */
  uint64_t size;         /*  8 */
  uint64_t packed_size;  /* 16 */
  uint64_t mtime;        /* 24: FILETIME, 100 ns since 1601 (UTC) */
  uint32_t crc32;        /* 32 */
  uint32_t attributes;   /* 36: Windows attribute bits */
  uint32_t flags;        /* 40: VZL_ITEM_* */
  uint32_t reserved0;    /* 44 */
  const wchar_t* path;   /* 48: as listed */
  const wchar_t* raw_path; /* 56 */
  const wchar_t* method; /* 64 */
  const wchar_t* comment; /* 72 */
  uint8_t reserved1[32]; /* 80 */
} VZL_ItemInfo;

#define VZL_ITEMINFO_MIN_SIZE 44u

#if defined(__cplusplus)
static_assert(sizeof(VZL_ItemInfo) == 112, "VZL_ItemInfo layout");
static_assert(offsetof(VZL_ItemInfo, path) == 48, "VZL_ItemInfo layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(VZL_ItemInfo) == 112, "VZL_ItemInfo layout");
_Static_assert(offsetof(VZL_ItemInfo, path) == 48, "VZL_ItemInfo layout");
#endif

/* ---- Library handle and last error ---- */
VZL_API VZL_Lib_t* VZL_CreateLib(uint32_t headerVersion);
VZL_API void VZL_ReleaseLib(VZL_Lib_t* lib);
VZL_API uint32_t VZL_GetLibVersion(void);
VZL_API const char* VZL_GetBuildString(void);
VZL_API int32_t VZL_SetSevenZipDllPath(VZL_Lib_t* lib, const wchar_t* path);
VZL_API int32_t VZL_SetDefaultCodepage(VZL_Lib_t* lib, int32_t codePage);
VZL_API int32_t VZL_SetLogCallback(VZL_Lib_t* lib, VZL_LogCallback callback, void* user);
VZL_API int32_t VZL_GetLastError(void);
VZL_API const wchar_t* VZL_GetLastErrorMessage(void);

/* ---- Detection ---- */
VZL_API int32_t VZL_DetectFormatFromPath(const wchar_t* path);
VZL_API int32_t VZL_DetectFormatFromBuffer(const void* data, uint64_t size);
VZL_API const wchar_t* VZL_FormatToString(int32_t format);

/* ---- Reading ----
 * Records the library fills or reads. VZL_Progress and VZL_TestResult live only
 * during the callback that receives them. */
typedef struct VZL_Progress {
  uint32_t struct_size;   /*  0: always 88 */
  uint32_t reserved0;     /*  4 */
  uint64_t item_done;     /*  8 */
  uint64_t item_total;    /* 16 */
  uint64_t done;          /* 24 */
  uint64_t total;         /* 32 */
  uint64_t reserved1;     /* 40 */
  const wchar_t* current_path; /* 48 */
  uint8_t reserved2[32];  /* 56 */
} VZL_Progress;

typedef struct VZL_TestResult {
  uint32_t index;
  int32_t result;        /* 0 when the entry passed */
  uint32_t expected_crc; /* 0 = none recorded */
  uint32_t actual_crc;
} VZL_TestResult;

typedef int32_t VZL_OverwritePolicy;
#define VZL_OVERWRITE_REPLACE 1
#define VZL_OVERWRITE_SKIP 2
#define VZL_OVERWRITE_CANCEL 4

typedef int32_t (*VZL_PasswordCallback)(void* user, const wchar_t* archive_path, const wchar_t* item_name,
                                        int32_t attempt, wchar_t* buffer, size_t capacity);
typedef int32_t (*VZL_ProgressCallback)(void* user, const VZL_Progress* progress);
typedef int32_t (*VZL_ConflictCallback)(void* user, const wchar_t* target_path, uint64_t reserved_a,
                                        uint64_t reserved_b, VZL_OverwritePolicy* policy,
                                        wchar_t* rename_buffer, uint64_t rename_capacity);
typedef void (*VZL_TestCallback)(void* user, const VZL_TestResult* result);
typedef int32_t (*VZL_WriteCallback)(void* user, const void* data, uint64_t size);
/* Reads up to capacity bytes at offset; 0 and *bytes_read (0 = end of data) on
 * success, any other value is a failure code. A short read ends the data. */
typedef int32_t (*VZL_StreamReadFn)(void* user, uint64_t offset, void* buffer, uint64_t capacity,
                                    uint64_t* bytes_read);
typedef void (*VZL_StreamCloseFn)(void* user);

typedef struct VZL_InputStreamOps {
  uint32_t struct_size;   /*  0: at least 16 */
  uint32_t reserved0;     /*  4 */
  VZL_StreamReadFn read;  /*  8: required */
  void* reserved1;        /* 16: never called */
  void* reserved2;        /* 24: never called */
  VZL_StreamCloseFn close; /* 32: may be null */
  void* user;             /* 40 */
} VZL_InputStreamOps;

#define VZL_INPUTSTREAMOPS_MIN_SIZE 16u

#if defined(__cplusplus)
static_assert(sizeof(VZL_Progress) == 88, "VZL_Progress layout");
static_assert(sizeof(VZL_InputStreamOps) == 48, "VZL_InputStreamOps layout");
static_assert(sizeof(VZL_TestResult) == 16, "VZL_TestResult layout");
#endif

/* Open and close. An archive handle exists only open; the caller closes it. */
VZL_API int32_t VZL_OpenArchiveW(VZL_Lib_t* lib, const wchar_t* path, const wchar_t* password,
                                 VZL_Archive_t** outArchive);
/* The bytes are copied to a private temporary file that the handle deletes at close. */
VZL_API int32_t VZL_OpenArchiveMemory(VZL_Lib_t* lib, const void* data, uint64_t size,
                                      const wchar_t* password, VZL_Archive_t** outArchive);
/* The stream is read to its end (in 1 MiB blocks) into a private temporary file. */
VZL_API int32_t VZL_OpenArchiveStream(VZL_Lib_t* lib, const VZL_InputStreamOps* ops,
                                      const wchar_t* password, VZL_Archive_t** outArchive);
VZL_API void VZL_ArchiveClose(VZL_Archive_t* archive);

/* Queries (none sets the last error). */
VZL_API int32_t VZL_ArchiveGetFormat(VZL_Archive_t* archive);
VZL_API uint32_t VZL_ArchiveGetItemCount(VZL_Archive_t* archive);
VZL_API int32_t VZL_ArchiveGetItem(VZL_Archive_t* archive, uint32_t index, VZL_ItemInfo* info);
VZL_API uint32_t VZL_ArchiveFindByName(VZL_Archive_t* archive, const wchar_t* name,
                                       int32_t caseSensitive);
VZL_API int32_t VZL_ArchiveIsEncrypted(VZL_Archive_t* archive);
VZL_API int32_t VZL_ArchiveIsSolid(VZL_Archive_t* archive);
VZL_API const wchar_t* VZL_ArchiveGetComment(VZL_Archive_t* archive);
VZL_API uint32_t VZL_ArchiveGetVolumeCount(VZL_Archive_t* archive);
VZL_API const wchar_t* VZL_ArchiveGetVolumePath(VZL_Archive_t* archive, uint32_t index);

/* Settings (0 on success). */
VZL_API int32_t VZL_ArchiveSetPassword(VZL_Archive_t* archive, const wchar_t* password);
VZL_API int32_t VZL_ArchiveSetPasswordCallback(VZL_Archive_t* archive, VZL_PasswordCallback callback,
                                               void* user);
VZL_API int32_t VZL_ArchiveSetProgressCallback(VZL_Archive_t* archive, VZL_ProgressCallback callback,
                                               void* user);
VZL_API int32_t VZL_ArchiveSetConflictCallback(VZL_Archive_t* archive, VZL_ConflictCallback callback,
                                               void* user);
VZL_API int32_t VZL_ArchiveSetCodepage(VZL_Archive_t* archive, int32_t codePage);
VZL_API int32_t VZL_ArchiveSetThreadCount(VZL_Archive_t* archive, int32_t count);

/* Extraction. A null buffer or capacity 0 asks VZL_ExtractItemToBuffer for the
 * size only; a buffer too small answers VZL_E_INSUFFICIENT_BUFFER with the
 * needed length in *outSize. */
VZL_API int32_t VZL_ExtractItemToFile(VZL_Archive_t* archive, uint32_t index, const wchar_t* destPath);
VZL_API int32_t VZL_ExtractItemToBuffer(VZL_Archive_t* archive, uint32_t index, void* buffer,
                                        uint64_t capacity, uint64_t* outSize);
VZL_API int32_t VZL_ExtractItemToStream(VZL_Archive_t* archive, uint32_t index, VZL_WriteCallback write,
                                        void* user);
VZL_API int32_t VZL_ExtractAll(VZL_Archive_t* archive, const wchar_t* destDir);
VZL_API int32_t VZL_ExtractIndices(VZL_Archive_t* archive, const uint32_t* indices, uint64_t count,
                                   const wchar_t* destDir, const wchar_t* stripPrefix);
VZL_API int32_t VZL_TestArchive(VZL_Archive_t* archive, VZL_TestCallback callback, void* user);

/* ---- Writing archives ----
 * A builder collects inputs and settings for one output path and format and writes
 * the archive at VZL_BuilderCommit. Archive paths use '/' or '\' between folder
 * levels; a ".." segment is refused. The progress callback is called one report at a
 * time (never concurrently), with a done count that never falls. */
typedef int32_t VZL_ZipMethod;
#define VZL_ZIP_DEFLATE 0
#define VZL_ZIP_DEFLATE64 1
#define VZL_ZIP_LZMA 2
#define VZL_ZIP_BZIP2 3
#define VZL_ZIP_PPMD 4

typedef int32_t VZL_Encryption;
#define VZL_ENCRYPT_NONE 0
#define VZL_ENCRYPT_ZIPCRYPTO 1
#define VZL_ENCRYPT_AES128 2
#define VZL_ENCRYPT_AES192 3
#define VZL_ENCRYPT_AES256 4

/* Formats: VZL_FORMAT_ZIP, 7Z, TAR, GZ, BZ2, XZ, ZSTD, WIM, VIP, TGZ, TBZ2, TXZ, TZST. */
VZL_API int32_t VZL_CreateBuilder(VZL_Lib_t* lib, int32_t format, const wchar_t* outputPath, VZL_Builder_t** out);
VZL_API void VZL_ReleaseBuilder(VZL_Builder_t* builder);
/* A null or empty archivePath adds the file (or folder with its contents) under its own name. */
VZL_API int32_t VZL_BuilderAddFile(VZL_Builder_t* builder, const wchar_t* sourcePath, const wchar_t* archivePath);
VZL_API int32_t VZL_BuilderAddDirectory(VZL_Builder_t* builder, const wchar_t* sourceDir, int32_t recursive);
/* mtime is a FILETIME; 0 leaves the time of writing. */
VZL_API int32_t VZL_BuilderAddBuffer(VZL_Builder_t* builder, const wchar_t* archivePath, const void* data,
                                     uint64_t size, uint64_t mtime);
/* 0, 1, 3, 5, 7, 9; any other level is 5. */
VZL_API int32_t VZL_BuilderSetLevel(VZL_Builder_t* builder, int32_t level);
/* A VZL_Encryption; an empty or null password writes plain entries. Passwords count as UTF-8. */
VZL_API int32_t VZL_BuilderSetEncryption(VZL_Builder_t* builder, int32_t method, const wchar_t* password);
/* Volume size in bytes; 0 writes one file; a ZIP volume is at least 64 KiB. */
VZL_API int32_t VZL_BuilderSetSplitSize(VZL_Builder_t* builder, uint64_t bytes);
VZL_API int32_t VZL_BuilderSetSolid(VZL_Builder_t* builder, int32_t solid, int64_t blockSize);
VZL_API int32_t VZL_BuilderSetThreadCount(VZL_Builder_t* builder, int32_t count);
VZL_API int32_t VZL_BuilderSetComment(VZL_Builder_t* builder, const wchar_t* comment);
VZL_API int32_t VZL_BuilderSetProgressCallback(VZL_Builder_t* builder, VZL_ProgressCallback callback, void* user);
VZL_API int32_t VZL_BuilderCommit(VZL_Builder_t* builder);
VZL_API int32_t VZL_BuilderSetZipMethod(VZL_Builder_t* builder, int32_t method);
VZL_API int32_t VZL_BuilderSetEncryptHeader(VZL_Builder_t* builder, int32_t encrypt);

#ifdef __cplusplus
}
#endif

#endif /* VRELLZIP_H */
