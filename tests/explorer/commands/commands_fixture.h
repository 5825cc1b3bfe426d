#pragma once
// What the list commands' suites share: a pane with its children marked made, the viewer's
// file list filled with paths of the test, a frame window of the test thread for the pane's
// timers and commands, and the grid's selection the suite sets.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_app.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"

namespace cmdtest {

// The selection the views report.
// The frame's share for the pane: the worker's result and the pane's timers.
inline LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT out = 0;
  if (explorer::HandleHostMessage(hwnd, msg, wParam, lParam, &out)) return out;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PaneCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    commands::Reset();
    explorer::Pane() = explorer::PaneState{};
    explorer::Frame().uiState = views::UiState::List;
    ctx = std::make_unique<app::AppContext>();
    frame = panetest::MakeWindow(L"PellavoCommandsTestFrame", FrameProc);
    explorer::PaneState& pane = explorer::Pane();
    pane.inited = true;
    pane.created = true;
    pane.visible = true;
    pane.viewMode = 0;
    pane.ctx = ctx.get();
    pane.frameWindow = frame;
    pane.loc = L"/photos/d";
    pane.model.list = &ctx->fileList;
    explorer::Grid().model = &pane.model;
    explorer::Grid().selection.clear();
    SetFiles({L"/photos/d/a.jpg", L"/photos/d/b.jpg", L"/photos/d/c.jpg", L"/photos/d/d.jpg"});
  }
  void TearDown() override {
    explorer::Grid().selection.clear();
    explorer::Grid().model = nullptr;
    explorer::Pane() = explorer::PaneState{};
    explorer::Frame().uiState = views::UiState::Image;
    commands::Reset();
    if (frame) DestroyWindow(frame);
    ctx.reset();
  }
  void SetFiles(const std::vector<std::wstring>& files) {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    ctx->fileList.paths = files;
    ctx->fileList.sizes.assign(files.size(), 100);
  }
  std::vector<std::wstring> Files() {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    return ctx->fileList.paths;
  }
  // The grid's selection of these files of the list, as a click or Ctrl+A leaves it.
  void Select(const std::vector<std::wstring>& paths) {
    const std::vector<std::wstring> files = Files();
    explorer::Grid().selection.clear();
    for (const std::wstring& p : paths) {
      const auto it = std::find(files.begin(), files.end(), p);
      ASSERT_NE(it, files.end()) << "not in the list";
      explorer::Grid().selection.insert(static_cast<int>(it - files.begin()));
    }
  }
  std::string Route() const { return explorer::Pane().cmdRoute ? explorer::Pane().cmdRoute : ""; }

  std::unique_ptr<app::AppContext> ctx;
  HWND frame = nullptr;
};

// A finished job as the worker reports it.
inline commands::ItemOutcome Item(const std::wstring& path, HRESULT hr, bool recycled = false,
                                  const std::wstring& newPath = {}) {
  commands::ItemOutcome o;
  o.path = path;
  o.hr = hr;
  o.reported = true;
  o.recycled = recycled;
  o.newPath = newPath;
  return o;
}

inline commands::Result Job(int kind, std::uint32_t tag, std::vector<commands::ItemOutcome> items,
                            const std::wstring& target = {}) {
  commands::Result r;
  r.kind = kind;
  r.originTag = tag;
  r.targetFolder = target;
  r.hr = S_OK;
  for (const auto& i : items) {
    r.sources.push_back(i.path);
    if (!i.reported) continue;
    if (i.hr < 0) ++r.fail;
    else ++r.ok;
  }
  r.items = std::move(items);
  return r;
}

// The pane's record of a submitted operation, as the submission leaves it.
inline void MarkRunning(int kind, int tag, const std::wstring& dest = {}, bool isMove = false) {
  explorer::PaneState& pane = explorer::Pane();
  pane.fileOpBusy = true;
  pane.fileOpContext = explorer::FileOpContext{};
  pane.fileOpContext.active = true;
  pane.fileOpContext.kind = kind;
  pane.fileOpContext.tag = tag;
  pane.fileOpContext.destFolder = dest;
  pane.fileOpContext.isMove = isMove;
  pane.fileOpContext.locationAtStart = pane.loc;
}

}  // namespace cmdtest
