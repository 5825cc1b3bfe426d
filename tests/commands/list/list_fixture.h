#pragma once
// The real main window over a generated folder, opened at one of its files and waited for
// until that file is on screen; helpers that wait for the list to settle after a step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"

namespace listtest {

using enginetest::Wide;
using testwin::Pump;

class ListWindow : public testwin::ViewerWindowTest {
 protected:
  // A folder of the named small JPEGs.
  std::string MakeFolder(const char* hint, const std::vector<std::string>& names) {
    const std::string d = testenv::MakeTempDir(hint);
    int i = 0;
    for (const std::string& n : names) enginetest::WriteFile(d, n, enginetest::MakeJpeg(40 + i++, 30));
    return d;
  }

  // Opens dir/name and waits until it is on screen with its listing in place.
  void OpenShown(const std::string& dir, const std::string& name) {
    Start();
    window::OpenFile(*ctx, Wide(dir + "/" + name), window::OpenIntent::User);
    ASSERT_TRUE(Settled()) << "open of " << name;
    ASSERT_EQ(ctx->shownPath, Wide(dir + "/" + name));
    // The engine has handled every request of the open (its neighbours' reads among them).
    ASSERT_TRUE(Pump([&] { return ctx->engine->handledEpoch.load() >= ctx->engine->latestRequestedEpoch.load(); }));
  }

  void Start() {
    if (started_) return;
    StartEngine();
    started_ = true;
  }

  // No listing or deferred re-listing is outstanding and the current entry is on screen.
  bool Settled() {
    return Pump([&] {
      // An empty listing leaves the open's wait set: there is nothing to land on.
      const bool waiting = ctx->opening.anchorWait && ctx->fileList.Count() > 0;
      if (ctx->fileList.IsEnumerating() || waiting || ctx->opening.listOpenPending ||
          ctx->deferred.deferredReenum.pending)
        return false;
      if (ctx->nav.currentIndex < 0) return ctx->fileList.Count() == 0;
      return ctx->shownPath == ctx->fileList.PathAt(static_cast<std::uint64_t>(ctx->nav.currentIndex));
    });
  }

  // What Settled looks at, for failure messages.
  std::string State() {
    return "count=" + std::to_string(ctx->fileList.Count()) + " cur=" + std::to_string(ctx->nav.currentIndex) +
           " enum=" + std::to_string(ctx->fileList.IsEnumerating()) +
           " wait=" + std::to_string(ctx->opening.anchorWait) +
           " listOpen=" + std::to_string(ctx->opening.listOpenPending) +
           " deferred=" + std::to_string(ctx->deferred.deferredReenum.pending) +
           " shown=" + plat::WideToUtf8(ctx->shownPath) + " current=" + plat::WideToUtf8(Current()) +
           " order=" + Order();
  }

  // The list's file names in order, joined by '|'.
  std::string Order() {
    std::string out;
    for (std::size_t i = 0; i < ctx->fileList.Count(); ++i) {
      const std::wstring p = ctx->fileList.PathAt(i);
      out += (i ? "|" : "") + plat::WideToUtf8(p.substr(p.find_last_of(L'/') + 1));
    }
    return out;
  }

  std::wstring Current() {
    return ctx->nav.currentIndex < 0 ? std::wstring() : ctx->fileList.PathAt(static_cast<std::uint64_t>(ctx->nav.currentIndex));
  }

 private:
  bool started_ = false;
};

}  // namespace listtest
