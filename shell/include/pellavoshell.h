/* PellavoShell: thumbnails of the extra image formats and of archive covers, for a file
 * manager's thumbnailer host. A small C interface in the shape of a class factory: objects
 * are counted, the library may be unloaded once PellavoShell_CanUnloadNow answers
 * PELLAVOSHELL_S_OK, and a provider is initialised once from a stream of callbacks and then
 * asked for thumbnails. Every function returns an HRESULT value; no exception leaves the
 * library. One provider is used by one thread at a time; distinct providers may be used on
 * distinct threads. */
#ifndef PELLAVOSHELL_H
#define PELLAVOSHELL_H

#include <stdint.h>

#if defined(__GNUC__)
#define PELLAVOSHELL_API __attribute__((visibility("default")))
#else
#define PELLAVOSHELL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PELLAVOSHELL_S_OK ((int32_t)0x00000000)
#define PELLAVOSHELL_S_FALSE ((int32_t)0x00000001)
#define PELLAVOSHELL_E_NOTIMPL ((int32_t)0x80004001)
#define PELLAVOSHELL_E_POINTER ((int32_t)0x80004003)
#define PELLAVOSHELL_E_FAIL ((int32_t)0x80004005)
#define PELLAVOSHELL_E_UNEXPECTED ((int32_t)0x8000FFFF)
#define PELLAVOSHELL_E_OUTOFMEMORY ((int32_t)0x8007000E)
/* HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED): a second initialise. */
#define PELLAVOSHELL_E_ALREADY_INITIALIZED ((int32_t)0x800704DF)

/* The alpha type of a thumbnail (WTS_ALPHATYPE). */
#define PELLAVOSHELL_ALPHA_UNKNOWN 0
#define PELLAVOSHELL_ALPHA_ARGB 2

/* The file's content as the host reads it. read fills at most `size` bytes and sets
 * *bytesRead; it answers PELLAVOSHELL_S_OK, PELLAVOSHELL_S_FALSE when it gave fewer bytes
 * than asked (the end of the stream), or a failing HRESULT, which the initialise returns.
 * stat, which may be null, gives the file's name (UTF-8, owned by the caller, valid during
 * the call; null for none) and its size; a failing answer means no name and no size.
 * path, which may be null, is the regular file the stream reads, as the OS names it: a ZIP,
 * RAR or 7z archive or a PSD/PSB picture is then read no further than its first bytes, and
 * its cover or picture is taken from the file itself (neither held in memory nor copied),
 * whatever its size. The path is kept until the provider is released. */
typedef struct PellavoShellStream {
  void* user;
  int32_t (*read)(void* user, void* buffer, uint32_t size, uint32_t* bytesRead);
  int32_t (*stat)(void* user, const char** name, uint64_t* size);
  const char* path;
} PellavoShellStream;

/* A thumbnail: top-down rows of 32-bit BGRA with premultiplied alpha, stride = width * 4.
 * Owned by the caller, freed with PellavoShell_FreeBitmap. */
typedef struct PellavoShellBitmap {
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  uint8_t* pixels;
} PellavoShellBitmap;

typedef struct PellavoShellProvider PellavoShellProvider;

/* S_FALSE while a provider is alive or a lock is held, else S_OK. */
PELLAVOSHELL_API int32_t PellavoShell_CanUnloadNow(void);
/* Nonzero takes a lock on the library, zero gives one back. Always S_OK. */
PELLAVOSHELL_API int32_t PellavoShell_LockServer(int32_t lock);
/* A new uninitialised provider with one reference. E_POINTER, E_OUTOFMEMORY. */
PELLAVOSHELL_API int32_t PellavoShell_CreateProvider(PellavoShellProvider** provider);
/* Reference counting; each returns the new count (0 for a null provider). The release
 * that reaches 0 frees the provider. */
PELLAVOSHELL_API uint32_t PellavoShell_AddRef(PellavoShellProvider* provider);
PELLAVOSHELL_API uint32_t PellavoShell_Release(PellavoShellProvider* provider);
/* Reads the whole stream (at most 512 MiB, in steps of at most 1 MiB). E_POINTER,
 * PELLAVOSHELL_E_ALREADY_INITIALIZED, E_FAIL (empty, 512 MiB or more), E_OUTOFMEMORY, or
 * the read callback's failure. */
PELLAVOSHELL_API int32_t PellavoShell_Initialize(PellavoShellProvider* provider, const PellavoShellStream* stream);
/* A thumbnail whose longer side is at most `side` (0: 96; at most 2048), never enlarged.
 * E_POINTER, E_UNEXPECTED (not initialised), E_FAIL (nothing decodable), E_OUTOFMEMORY.
 * On failure *bitmap is null. */
PELLAVOSHELL_API int32_t PellavoShell_GetThumbnail(PellavoShellProvider* provider, uint32_t side,
                                                   PellavoShellBitmap** bitmap, int32_t* alphaType);
PELLAVOSHELL_API void PellavoShell_FreeBitmap(PellavoShellBitmap* bitmap);

#ifdef __cplusplus
}
#endif

#endif /* PELLAVOSHELL_H */
