// The continuous strip's state dump for the tests (main-window message WM_APP+26), written as
// "xq-webtoon-state.txt" in the private per-user runtime folder. The file is opened without
// following a link at its name, so nothing planted there can redirect the write.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace views {

// Every call rewrites the whole file as key=value lines, read at that moment from the strip, the
// layout and the engine-independent host state. A failure before the stream exists returns
// silently and prints nothing, so a reader cannot tell a failed dump from one not yet made.
void WebtoonView::DumpState(AppContext& ctx) {
  const std::wstring path = window::TestDumpPath(L"xq-webtoon-state.txt");
  if (path.empty()) return;
  // O_TRUNC drops the previous dump, so a shorter one leaves no old tail. Mode 0600 takes effect
  // only when this call creates the file.
  const int fd = open(plat::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  FILE* f = fdopen(fd, "w");
  if (!f) {
    // fdopen takes over the descriptor only when it succeeds, so this path has to close it. After
    // success the fclose at the end closes both.
    close(fd);
    return;
  }
  const WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // Without a window the rectangle stays zero, and clientW and clientH print 0.0 while the layout
  // values are still computed.
  RECT client{};
  if (views::host::Hwnd(ctx)) GetClientRect(views::host::Hwnd(ctx), &client);
  const window::ClientSize layout = window::LayoutClientSize(ctx);
  int resident = 0, reduced = 0, asked = 0, blank = 0;
  for (const WebtoonPage& p : v.pages) {
    if (!p.tiles.empty()) {
      ++resident;
      // A page counts as reduced when its bitmap is more than half a pixel narrower than the page:
      // width 1600 with a bitmap of 800 counts, 800 with 800 does not.
      if (p.width > static_cast<float>(p.bitmapWidth) + 0.5f) ++reduced;
    }
    if (p.asked) ++asked;
    if (p.blankSinceMs != 0) ++blank;
  }
  std::fprintf(f, "active=%d\n", v.active ? 1 : 0);
  std::fprintf(f, "scrollY=%.3f\n", static_cast<double>(v.scrollY));
  std::fprintf(f, "maxScroll=%.3f\n", static_cast<double>(WebtoonView::MaxScroll(ctx)));
  std::fprintf(f, "clientW=%.1f\n", static_cast<double>(client.right - client.left));
  std::fprintf(f, "clientH=%.1f\n", static_cast<double>(client.bottom - client.top));
  std::fprintf(f, "layoutW=%.1f\n", static_cast<double>(layout.width));
  std::fprintf(f, "layoutH=%.1f\n", static_cast<double>(layout.height));
  std::fprintf(f, "viewW=%.1f\n", static_cast<double>(layout.width - FilmStrip::RightInset(ctx)));
  std::fprintf(f, "dpi=%d\n", views::host::Dpi(ctx));
  std::fprintf(f, "navIndex=%d\n", views::host::CurrentIndex(ctx));
  std::fprintf(f, "fileCount=%d\n", static_cast<int>(views::host::FileListOf(ctx).Count()));
  std::fprintf(f, "items=%d\n", static_cast<int>(v.pages.size()));
  // The list index of the last page in the strip, or -1 while there are no pages.
  std::fprintf(f, "frontier=%d\n", v.pages.empty() ? -1 : v.pages.back().index);
  std::fprintf(f, "stopped=%d\n", v.stopped ? 1 : 0);
  std::fprintf(f, "pendingTarget=%d\n", v.pendingTarget);
  std::fprintf(f, "resident=%d\n", resident);
  std::fprintf(f, "residentBytes=%llu\n", static_cast<unsigned long long>(v.residentBytes));
  std::fprintf(f, "budgetBytes=%llu\n", static_cast<unsigned long long>(v.budgetBytes));
  std::fprintf(f, "reduced=%d\n", reduced);
  std::fprintf(f, "decodeWidth=%u\n", v.decodeWidth);
  std::fprintf(f, "drawWidth=%u\n", v.drawWidth);
  std::fprintf(f, "pendingUploads=%d\n", static_cast<int>(v.uploads.size()));
  std::fprintf(f, "asked=%d\n", asked);
  std::fprintf(f, "blank=%d\n", blank);
  std::fprintf(f, "evictions=%llu\n", static_cast<unsigned long long>(v.evictions));
  std::fprintf(f, "reloads=%llu\n", static_cast<unsigned long long>(v.reloads));
  std::fclose(f);
}

}  // namespace views
