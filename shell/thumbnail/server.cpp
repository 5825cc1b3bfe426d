// The library's exports: the object and lock counts, the provider's creation and reference
// counting, and its two calls. Nothing thrown inside crosses an export.
#include <cstdlib>
#include <new>

#include "shell/include/pellavoshell.h"
#include "shell/thumbnail/provider.h"

using vrellshell::ThumbnailProvider;

namespace {

// The public handle is the provider's own address under an opaque type, so only pointers from
// PellavoShell_CreateProvider may come in.
ThumbnailProvider* Object(PellavoShellProvider* p) { return reinterpret_cast<ThumbnailProvider*>(p); }

}  // namespace

extern "C" {

PELLAVOSHELL_API int32_t PellavoShell_CanUnloadNow(void) {
  return vrellshell::ObjectCount().load() != 0 || vrellshell::LockCount().load() != 0 ? PELLAVOSHELL_S_FALSE
                                                                                        : PELLAVOSHELL_S_OK;
}

// Any nonzero value adds a lock and 0 takes one away. Calls must pair up: the count is not held at
// 0, and at -1 PellavoShell_CanUnloadNow still answers S_FALSE.
PELLAVOSHELL_API int32_t PellavoShell_LockServer(int32_t lock) {
  if (lock) vrellshell::LockCount().fetch_add(1);
  else vrellshell::LockCount().fetch_sub(1);
  return PELLAVOSHELL_S_OK;
}

PELLAVOSHELL_API int32_t PellavoShell_CreateProvider(PellavoShellProvider** provider) {
  if (!provider) return PELLAVOSHELL_E_POINTER;
  *provider = nullptr;
  try {
    // nothrow covers only the allocation; what the constructor throws is caught below. The new
    // object already holds one reference, the caller's, to be given back with
    // PellavoShell_Release.
    ThumbnailProvider* object = new (std::nothrow) ThumbnailProvider();
    if (!object) return PELLAVOSHELL_E_OUTOFMEMORY;
    *provider = reinterpret_cast<PellavoShellProvider*>(object);
    return PELLAVOSHELL_S_OK;
  } catch (...) {
    return PELLAVOSHELL_E_OUTOFMEMORY;
  }
}

PELLAVOSHELL_API uint32_t PellavoShell_AddRef(PellavoShellProvider* provider) {
  return provider ? Object(provider)->AddRef() : 0;
}

// Returns the references left. At 0 the object is deleted and the handle is dead; a null handle
// gives 0 too.
PELLAVOSHELL_API uint32_t PellavoShell_Release(PellavoShellProvider* provider) {
  return provider ? Object(provider)->Release() : 0;
}

PELLAVOSHELL_API int32_t PellavoShell_Initialize(PellavoShellProvider* provider, const PellavoShellStream* stream) {
  if (!provider) return PELLAVOSHELL_E_POINTER;
  try {
    return Object(provider)->Initialize(stream);
  } catch (const std::bad_alloc&) {
    // The provider handles bad_alloc itself while reading, but converting the stream's name
    // happens before that and can throw as well.
    return PELLAVOSHELL_E_OUTOFMEMORY;
  } catch (...) {
    return PELLAVOSHELL_E_FAIL;
  }
}

PELLAVOSHELL_API int32_t PellavoShell_GetThumbnail(PellavoShellProvider* provider, uint32_t side,
                                                   PellavoShellBitmap** bitmap, int32_t* alphaType) {
  if (!provider) return PELLAVOSHELL_E_POINTER;
  try {
    return Object(provider)->GetThumbnail(side, bitmap, alphaType);
  } catch (const std::bad_alloc&) {
    // A failed call leaves null here, so the caller has nothing to free.
    if (bitmap) *bitmap = nullptr;
    return PELLAVOSHELL_E_OUTOFMEMORY;
  } catch (...) {
    if (bitmap) *bitmap = nullptr;
    return PELLAVOSHELL_E_FAIL;
  }
}

// Pairs with the calloc and malloc in ThumbnailProvider::GetThumbnail. The pixels go first, as
// their pointer lives in the struct.
PELLAVOSHELL_API void PellavoShell_FreeBitmap(PellavoShellBitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->pixels);
  std::free(bitmap);
}

}  // extern "C"
