// Messages registered by name: one id per distinct name for the life of the process, from
// 0xC000 upwards, the same for every thread that asks.
#include <map>
#include <mutex>
#include <string>

#include "platform/window/window.h"

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) return 0;
  static std::mutex lock;
  static auto* ids = new std::map<std::wstring, UINT>();
  std::lock_guard<std::mutex> hold(lock);
  const auto it = ids->find(name);
  if (it != ids->end()) return it->second;
  constexpr UINT kFirst = 0xC000, kLast = 0xFFFF;
  const UINT id = kFirst + static_cast<UINT>(ids->size());
  if (id > kLast) return 0;
  ids->emplace(name, id);
  return id;
}
