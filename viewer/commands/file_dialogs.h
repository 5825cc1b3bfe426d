#pragma once
// The file and folder pickers on a thread of their own while the calling thread keeps pumping
// its messages, and the open commands built on them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace commands {

struct StaWorker {
  // Runs `job` on a new thread (its own apartment) and pumps the caller's messages until it
  // ends; a picker whose owner goes away, or a quit request, closes it. True when the owner is
  // null or still a window afterwards.
  static bool Run(HWND owner, const std::function<void()>& job);
};

// initialFolder: where the picker starts; empty leaves it to the toolkit.
bool PickFiles(HWND owner, const wchar_t* title, const std::wstring& filterSpec, int multi, std::uint32_t* typeIndex,
               std::vector<std::wstring>& out, const std::wstring& initialFolder = std::wstring());
// The 1-based type a picker switches to in place of one with very many patterns; 0 = none.
std::uint32_t GalleryFallbackType(const std::vector<std::pair<std::wstring, std::wstring>>& types,
                                  std::vector<std::size_t>* patternsPerType);
bool IsGalleryItem(const std::wstring& parsingName);
std::wstring BuildOpenFilter();

}  // namespace commands
