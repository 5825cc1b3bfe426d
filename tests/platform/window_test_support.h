/*
 * Messages to a window of a RecordingClass run through Recorder::Proc, which stores them in the
 * one shared Recorder and then lets a reaction or DefWindowProcW answer. Windows on several
 * threads write to the same record, so a mutex guards it, and readers work on copies or counts
 * taken under the lock. Tests call Reset between phases, which also drops the reactions, and use
 * Pump to deliver what is queued.
 */
#pragma once
// A recording window for the window-layer tests: every message its procedure sees is
// kept, with the thread it ran on; a test can add a reaction per message.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace wintest {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

class Recorder {
 public:
  using Reaction = std::function<bool(HWND, WPARAM, LPARAM, LRESULT&)>;

  static Recorder& Get() {
    static Recorder r;
    return r;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m_);
    seen_.clear();
    reactions_.clear();
  }
  // A second reaction for the same message replaces the first. Returning true makes the value in
  // its last argument the answer; returning false leaves the message to DefWindowProcW.
  void On(UINT msg, Reaction r) {
    std::lock_guard<std::mutex> lock(m_);
    reactions_[msg] = std::move(r);
  }
  std::vector<Seen> All() {
    std::lock_guard<std::mutex> lock(m_);
    return seen_;
  }
  // Messages of one window, limited to the given message numbers (all when empty).
  std::vector<UINT> Sequence(HWND hwnd, const std::vector<UINT>& only = {}) {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<UINT> out;
    for (auto& s : seen_) {
      if (hwnd && s.hwnd != hwnd) continue;
      if (!only.empty() && std::find(only.begin(), only.end(), s.msg) == only.end()) continue;
      out.push_back(s.msg);
    }
    return out;
  }
  int Count(UINT msg, HWND hwnd = nullptr) {
    std::lock_guard<std::mutex> lock(m_);
    int n = 0;
    for (auto& s : seen_) n += (s.msg == msg && (!hwnd || s.hwnd == hwnd)) ? 1 : 0;
    return n;
  }

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Recorder& r = Get();
    Reaction reaction;
    {
      // The reaction is copied and the lock released before the call. A reaction may send messages
      // or run a nested loop, which enters Proc again, and this mutex cannot be locked twice by
      // one thread.
      std::lock_guard<std::mutex> lock(r.m_);
      r.seen_.push_back(Seen{hwnd, msg, wParam, lParam, GetCurrentThreadId()});
      auto it = r.reactions_.find(msg);
      if (it != r.reactions_.end()) reaction = it->second;
    }
    LRESULT result = 0;
    if (reaction && reaction(hwnd, wParam, lParam, result)) return result;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

 private:
  std::mutex m_;
  std::vector<Seen> seen_;
  std::map<UINT, Reaction> reactions_;
};

// Registers one class per style, on first use. The name returned stays valid, since it lives in a
// static map whose entries do not move.
inline const wchar_t* RecordingClass(UINT style = 0) {
  static std::map<UINT, std::wstring> names;
  auto it = names.find(style);
  if (it != names.end()) return it->second.c_str();
  std::wstring name = L"WinTestRecorder" + std::to_wstring(style);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = &Recorder::Proc;
  wc.lpszClassName = name.c_str();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
  RegisterClassExW(&wc);
  return names.emplace(style, name).first->second.c_str();
}

// Handles everything queued for this thread right now.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Reading WM_QUIT used it up, so it is posted again with its code for the loop outside, and
      // pumping stops.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace wintest
