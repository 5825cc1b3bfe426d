/*
 * Keeps the process-wide table that maps each handle, the object's own address, to a shared
 * reference. Closing removes the entry, while waits and lookups hold references of their own.
 */
#include "platform/win/handle.h"

#include <mutex>
#include <unordered_map>

#include "platform/win/last_error.h"

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<HANDLE__*, std::shared_ptr<HANDLE__>> objects;
};

HandleTable& Table() {
  // Never destroyed, so handles can still be closed while static objects are torn down at exit.
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

DWORD HANDLE__::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<HANDLE__> object;
  {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Moved out so that the destructor runs unlocked; one that closes another handle would
    // otherwise deadlock.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  // Destroyed here, outside the table lock, unless a wait still holds it.
  object.reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  // This reference keeps the object alive if another thread closes the handle during the wait.
  std::shared_ptr<HANDLE__> object = plat::LookupHandle(handle);
  if (!object) return WAIT_FAILED;
  return object->Wait(timeoutMs);
}

namespace plat {

HANDLE RegisterHandle(std::unique_ptr<HANDLE__> object) {
  if (!object) return nullptr;
  HANDLE h = object.get();
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  t.objects.emplace(h, std::shared_ptr<HANDLE__>(std::move(object)));
  return h;
}

std::shared_ptr<HANDLE__> LookupHandle(HANDLE handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // The handle serves only as a key and is not dereferenced, so a null or closed one is simply not
  // found.
  auto it = t.objects.find(handle);
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

}  // namespace plat
