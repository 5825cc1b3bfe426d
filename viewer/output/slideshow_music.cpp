// The slideshow's background music: a hidden message-only window on a thread of its own
// executes every MCI command for the "xqmusic" device and forwards its notifications to the
// main window, which starts the next track.
#include <chrono>
#include <future>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/audio/mci.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_host.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace output {

using foundation::Lang;
using views::Notification;

namespace {

// Carries the callback window in wParam and a pointer to the command text in lParam. It must be
// sent, not posted, because the text belongs to the waiting caller.
constexpr UINT kMsgCommand = WM_APP + 1;
const wchar_t* const kAlias = L"xqmusic";
const wchar_t* const kHostClass = L"PellavoMciHost";

// Runs on the host thread, which keeps every command for the device on one thread; MCI ties an
// open device to the thread that opened it.
LRESULT HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kMsgCommand: {
      // Where the host forwards notifications: the callback window of the last notify
      // command, kept in the host window's own data (written and read on its thread only).
      HWND callback = reinterpret_cast<HWND>(wParam);
      // A command without a callback leaves the stored window alone, so notifications from an
      // earlier play are still forwarded.
      if (callback) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(callback));
      return static_cast<LRESULT>(
          plat::mciSendStringW(reinterpret_cast<const wchar_t*>(lParam), nullptr, 0, callback ? hwnd : nullptr));
    }
    case plat::MM_MCINOTIFY:
      if (HWND forward = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        PostMessageW(forward, plat::MM_MCINOTIFY, wParam, lParam);
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // Ends the message loop in HostThreadMain, which then closes the device and reports done.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The promise lives on the starter's stack and must not be touched after set_value. The done flag
// is shared, so it stays valid even if the thread is detached.
void HostThreadMain(std::promise<HWND>* created, std::shared_ptr<std::atomic<bool>> done) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostWindowProc;
  wc.lpszClassName = kHostClass;
  RegisterClassExW(&wc);  // registered already by an earlier host: harmless
  HWND window = CreateWindowExW(0, kHostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // Set even when the window is null, so that the starter stops waiting; the thread then skips the
  // loop and ends.
  created->set_value(window);
  if (window) {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    plat::mciSendStringW(L"close xqmusic", nullptr, 0, nullptr);
  }
  // Stored last: the destructor takes it as the sign that a join will not block for long.
  done->store(true);
}

// A command through the host window; 276 (device not ready) without one.
plat::MCIERROR Send(const SlideshowMusic& m, const std::wstring& command, HWND callback) {
  // SendMessageW returns only after the host thread has run the command, which keeps the text
  // alive long enough and hands back the MCI error, 0 for success.
  if (!m.hostWindow) return plat::MCIERR_DEVICE_NOT_READY;
  return static_cast<plat::MCIERROR>(
      SendMessageW(m.hostWindow, kMsgCommand, reinterpret_cast<WPARAM>(callback), reinterpret_cast<LPARAM>(command.c_str())));
}

void LogMciFailure(const char* what, plat::MCIERROR error) {
  wchar_t text[256] = {};
  if (!plat::mciGetErrorStringW(error, text, 256)) text[0] = 0;
  perf::Log("slideshow", "music mci-%s fail 0x%08X (%ls)", what, error, text);
}

// The host is started once and reused by later tracks. A joinable thread without a window marks a
// failed start, which is not tried again.
bool EnsureHost(SlideshowMusic& m) {
  if (m.hostWindow) return true;
  if (m.hostThread.joinable()) return false;  // an earlier start could not create the window
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  m.hostDone = std::make_shared<std::atomic<bool>>(false);
  try {
    m.hostThread = std::thread(HostThreadMain, &created, m.hostDone);
  } catch (...) {
    perf::Log("slideshow", "music mci-host fail (thread)");
    return false;
  }
  // get() uses up the future, so the second wait below happens only after the five seconds ran
  // out.
  if (window.wait_for(std::chrono::milliseconds(5000)) == std::future_status::ready) m.hostWindow = window.get();
  if (!m.hostWindow) {
    perf::Log("slideshow", "music mci-host fail (window)");
    // The thread may still be about to set the promise that lives on this stack.
    if (window.valid()) window.wait();
    return false;
  }
  return true;
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

SlideshowMusic::SlideshowMusic() = default;

SlideshowMusic::~SlideshowMusic() {
  // The fetch: asked to stop, waited for a while, then left to end on its own with the
  // state it shares.
  std::shared_ptr<MusicFetchState> fetch = FetchShared();
  // The stop request and the cleared window come before the wait, so the fetch can end at its next
  // check and finds no window to post to.
  fetch->cancel = true;
  fetch->notifyWindow = nullptr;
  if (fetch->thread.joinable()) {
    // Waits up to 5 seconds (500 times 10 ms). The thread must then be joined or detached, since
    // destroying a joinable std::thread ends the program.
    for (int i = 0; i < 500 && fetch->running; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fetch->running) fetch->thread.detach();
    else fetch->thread.join();
  }
  if (hostWindow) {
    Send(*this, std::wstring(L"close ") + kAlias, nullptr);
    // Goes out after the close command has returned, so the device is released before the window
    // is destroyed.
    PostMessageW(hostWindow, WM_CLOSE, 0, 0);
  }
  if (hostThread.joinable()) {
    // Up to 3 seconds for the host thread, then the same choice between join and detach.
    for (int i = 0; i < 300 && hostDone && !*hostDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (hostDone && *hostDone) hostThread.join();
    else hostThread.detach();
  }
  tracks.clear();
}

// One state for the whole program. A thread that holds a copy of the pointer keeps it alive past
// static destruction.
std::shared_ptr<MusicFetchState> SlideshowMusic::FetchShared() {
  static const std::shared_ptr<MusicFetchState> state = std::make_shared<MusicFetchState>();
  return state;
}

MusicFetchState& SlideshowMusic::Fetch() { return *FetchShared(); }

// Rescans the folder on each start and plays the first track that opens: if track 0 fails and
// track 1 plays, current becomes 1.
void SlideshowMusic::Start(AppContext& ctx) {
  SlideshowMusic& m = output::host::MusicOf(ctx);
  const auto& v = views::host::SettingsOf(ctx).values;
  if (!v.SlideshowMusic) return;
  m.tracks = ScanTracks();
  m.playing = false;
  if (m.tracks.empty()) {
    Notification::Show(views::host::Hwnd(ctx), Lang("Slideshow.MusicNoTracks"), 1500, Notification::Ordinary);
    perf::Log("slideshow", "music none");
    return;
  }
  // Assumes all tracks from the first; a chosen id that no longer matches any track leaves it so.
  m.fixedTrack = false;
  m.current = 0;
  if (!v.SlideshowMusicTrack.empty()) {
    for (size_t i = 0; i < m.tracks.size(); ++i) {
      if (m.tracks[i].id == v.SlideshowMusicTrack) {
        m.current = i;
        m.fixedTrack = true;
        break;
      }
    }
  }
  perf::Log("slideshow", "music start track=%ls n=%zu", m.fixedTrack ? m.tracks[m.current].id.c_str() : L"all",
            m.tracks.size());
  if (!EnsureHost(m)) return;
  const size_t n = m.tracks.size();
  for (size_t j = 0; j < n; ++j) {
    const size_t k = (m.current + j) % n;
    if (PlayTrack(ctx, m.tracks[k])) {
      m.current = k;
      m.playing = true;
      return;
    }
    // A chosen track gets one attempt and is not replaced by another.
    if (m.fixedTrack) return;
  }
}

void SlideshowMusic::Stop(AppContext& ctx) {
  SlideshowMusic* m = &output::host::MusicOf(ctx);
  if (!m->hostWindow) {
    m->playing = false;
    return;
  }
  if (m->playing) {
    // Goes false before the commands are sent, so a notification they set off arrives with it
    // already false.
    m->playing = false;
    Send(*m, std::wstring(L"stop ") + kAlias, nullptr);
    Send(*m, std::wstring(L"close ") + kAlias, nullptr);
    perf::Log("slideshow", "music stop");
  } else {
    // The close is sent even when nothing is marked as playing, in case the alias still holds a
    // device.
    Send(*m, std::wstring(L"close ") + kAlias, nullptr);
  }
}

// Closes the alias first, as it can name only one open device at a time. Leaves current and
// playing for the caller to set on success.
bool SlideshowMusic::PlayTrack(AppContext& ctx, const MusicTrack& track) {
  const SlideshowMusic& m = output::host::MusicOf(ctx);
  Send(m, std::wstring(L"close ") + kAlias, nullptr);
  // The quotes keep a path with spaces together as one argument.
  const std::wstring open = L"open \"" + track.path + L"\" type mpegvideo alias " + kAlias;
  if (const plat::MCIERROR e = Send(m, open, nullptr)) {
    LogMciFailure("open", e);
    return false;
  }
  if (const plat::MCIERROR e = Send(m, std::wstring(L"play ") + kAlias + L" notify", views::host::Hwnd(ctx))) {
    LogMciFailure("play", e);
    // A track that opened but would not play is closed again, so its file is not held open.
    Send(m, std::wstring(L"close ") + kAlias, nullptr);
    return false;
  }
  perf::Log("slideshow", "music track %ls", FileNameOf(track.path).c_str());
  return true;
}

}  // namespace output
