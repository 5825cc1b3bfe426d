// The performance page: decoding and memory settings, and the thumbnail disk cache's size,
// established once per process by a worker, with the button that empties the cache at once.
#include <thread>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"
#include "viewer/views/notification.h"

namespace options {

using foundation::Lang;
using views::Notification;

namespace {

constexpr int kDialog = 132;
constexpr int kTwoStage = 1003, kOpenDirect = 1011, kPng = 1005, kJpeg = 1006, kZoomUpgrade = 1025, kCacheCap = 1007;
constexpr int kWorkers = 1008, kRing = 1010, kDiskCache = 1014, kCacheLine = 1016, kClear = 1017;
constexpr UINT kMsgScanDone = WM_APP + 50;
constexpr int kWorkerValues[] = {0, 1, 2, 4, 8};

using options::Checked;
using options::SetChecked;

int WorkerRow(int value) {
  for (int i = 0; i < 5; ++i)
    if (kWorkerValues[i] == value) return i;
  return 0;
}

// The worker: the disk cache's first scan when nobody made it yet, then a post to the page
// when it is still there.
void CacheScanJob(std::shared_ptr<PerformancePage::CacheState> cache) {
  const double t0 = perf::SessionElapsedMs();
  engine::InitThumbDiskCacheFolder();
  engine::ThumbDiskCache& c = engine::ThumbDiskCacheState();
  if (!c.totalKnown.load()) {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.totalKnown.load()) {
      const double s0 = perf::NowMs();
      uint64_t total = 0;
      int64_t count = 0;
      engine::ScanThumbDiskCache(&total, &count, nullptr);
      c.totalBytes.store(total);
      c.totalKnown.store(true);
      perf::Log("thumb", "disk-cache first scan %.1f ms files=%zu bytes=%lluMB tid=%lu", perf::NowMs() - s0,
                static_cast<size_t>(count), static_cast<unsigned long long>(total / 1048576),
                static_cast<unsigned long>(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0xFFFFFFFFu));
    }
  }
  const uint64_t bytes = c.totalBytes.load();
  HWND window = cache->window.load();
  perf::Log("options", "perf thumb-cache scan worker %.1f ms bytes=%lluMB posted=%d", perf::SessionElapsedMs() - t0,
            static_cast<unsigned long long>(bytes / 1048576), window ? 1 : 0);
  if (window) PostMessageW(window, kMsgScanDone, 0, 0);
}

}  // namespace

PerformancePage::~PerformancePage() {
  cache_->window.exchange(nullptr);
  DestroyPageWindow();
}

bool PerformancePage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  cache_->window.exchange(window_);
  if (!engine_) EnableWindow(GetDlgItem(window_, kClear), FALSE);
  UpdateCacheText();
  return true;
}

void PerformancePage::FillCombos() {
  using options::FillCombo;
  using options::LangTexts;
  FillCombo(GetDlgItem(window_, kPng), LangTexts({L"Options.Perf.PngAuto", L"Options.Perf.PngWuffs", L"Options.Perf.PngWic"}));
  FillCombo(GetDlgItem(window_, kJpeg), LangTexts({L"Options.Perf.JpegScaled", L"Options.Perf.JpegFull"}));
  FillCombo(GetDlgItem(window_, kWorkers),
            {Lang("Options.Perf.WorkersAuto"), Lang("Options.Perf.Workers1"), L"2", L"4", Lang("Options.Perf.Workers8")});
}

void PerformancePage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  SetChecked(window_, kTwoStage, v.TwoStageDisplay);
  SetChecked(window_, kOpenDirect, v.OpenDirectFull);
  options::SelectCombo(window_, kPng, v.PngDecoder >= 0 && v.PngDecoder <= 2 ? v.PngDecoder : 0);
  options::SelectCombo(window_, kJpeg, v.JpegDecodeMode == 1 ? 1 : 0);
  SetChecked(window_, kZoomUpgrade, v.ZoomUpgrade);
  SetDlgItemInt(window_, kCacheCap, static_cast<UINT>(v.CacheCapMB), FALSE);
  options::SelectCombo(window_, kWorkers, WorkerRow(v.PreloadWorkers));
  SetDlgItemInt(window_, kRing, static_cast<UINT>(v.ArchiveRingMB), FALSE);
  SetChecked(window_, kDiskCache, v.UseThumbDiskCache);
}

void PerformancePage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  v.TwoStageDisplay = Checked(window_, kTwoStage);
  v.OpenDirectFull = Checked(window_, kOpenDirect);
  if (const int r = options::ComboSelection(window_, kPng); r >= 0 && r <= 2) v.PngDecoder = r;
  if (const int r = options::ComboSelection(window_, kJpeg); r >= 0 && r <= 1) v.JpegDecodeMode = r;
  v.ZoomUpgrade = Checked(window_, kZoomUpgrade);
  unsigned n = 0;
  if (options::ReadClampedNumber(window_, kCacheCap, 200, 16384, &n)) v.CacheCapMB = static_cast<std::int32_t>(n);
  if (const int r = options::ComboSelection(window_, kWorkers); r >= 0 && r <= 4) v.PreloadWorkers = kWorkerValues[r];
  if (options::ReadClampedNumber(window_, kRing, 64, 2048, &n)) v.ArchiveRingMB = static_cast<std::int32_t>(n);
  v.UseThumbDiskCache = Checked(window_, kDiskCache);
}

void PerformancePage::Relocalize() {
  RelocalizeOwnRows();
  if (!window_) return;
  FillCombos();
  UpdateCacheText();
}

void PerformancePage::UpdateCacheText() {
  std::wstring text = std::wstring(Lang("Options.View.ThumbCache")) + L": ";
  const engine::ThumbDiskCache& c = engine::ThumbDiskCacheState();
  if (!engine_) {
    text += Lang("Options.View.CacheUnavailable");
  } else if (c.totalKnown.load()) {
    text += std::wstring(Lang("Options.View.CacheCurrent")) + L" " + std::to_wstring(c.totalBytes.load() / 1048576) + L" " +
            Lang("Common.UnitMB") + L" / " + Lang("Options.View.CacheCap") + L" 1024 " + Lang("Common.UnitMB");
  } else {
    text += Lang("Common.Loading");
    StartCacheScan();
  }
  SetDlgItemTextW(window_, kCacheLine, text.c_str());
}

void PerformancePage::StartCacheScan() {
  if (scanRunning_) return;
  scanRunning_ = true;
  // A worker that cannot start leaves the loading text up for this dialog.
  options::StartWorker([cache = cache_] { CacheScanJob(cache); });
}

void PerformancePage::OnScanDone() {
  scanRunning_ = false;
  UpdateCacheText();
}

void PerformancePage::ClearCache() {
  if (!engine_) return;
  if (MessageBoxW(window_, Lang("Options.View.ClearCacheConfirm"), Lang("Options.View.ClearCacheTitle"),
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  engine_->ClearThumbDiskCache();
  UpdateCacheText();
  // Files that could not be deleted keep their bytes: the person hears it was only partly done.
  const uint64_t left = engine::ThumbDiskCacheState().totalBytes.load();
  if (notification_ && owner_)
    Notification::Show(owner_, Lang(left == 0 ? "Options.View.ClearCacheDone" : "Options.View.ClearCachePartial"), 1500,
                       Notification::Ordinary);
}

bool PerformancePage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kClear && HIWORD(wParam) == BN_CLICKED) {
    ClearCache();
  } else if (msg == kMsgScanDone) {
    OnScanDone();
  } else if (msg == WM_NCDESTROY) {
    cache_->window.exchange(nullptr);  // a scan that ends later posts to nobody
    return false;
  } else {
    return false;
  }
  result = 0;
  return true;
}

}  // namespace options
