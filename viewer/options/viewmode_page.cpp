// The view-mode page: the two-page view, the continuous strip, the view an archive opens in,
// and the slideshow with its music, whose download acts at once.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

using output::kMsgMusicFetchDone;
using output::MusicFetchState;
using output::MusicTrack;
using output::SlideshowMusic;

namespace options {

using foundation::Lang;

namespace {

constexpr int kDialog = 140;
constexpr int kDualCover = 1012, kDualGap = 1044, kWebtoonWidth = 1045, kWebtoonGap = 1046, kWebtoonWinMem = 1047;
constexpr int kWebtoonInterp = 1095, kArchiveView = 1013, kInterval = 1020, kEffect = 1021, kLoop = 1022;
constexpr int kRandom = 1023, kProgress = 1024, kBlurBg = 1088, kMusic = 1089, kTrack = 1090, kFetch = 1091;
constexpr int kTrackHint = 1092;

using options::Checked;
using options::SetChecked;

// 0 stays 0 (the window's width); anything else lies in 320..3840.
unsigned StripWidth(unsigned typed) { return typed == 0 ? 0 : std::clamp(typed, 320u, 3840u); }

}  // namespace

// The window is withdrawn from the download's state before it is destroyed, so that state does not
// keep a dead handle. ForgetWindow needs window_ still set, hence the order.
ViewModePage::~ViewModePage() {
  ForgetWindow();
  DestroyPageWindow();
}

// Clears the download's target only if it is still this page's window; another window registered
// since then stays. The copy matters: a failed exchange writes the value it found into its first
// argument, which would otherwise overwrite window_.
void ViewModePage::ForgetWindow() {
  HWND mine = window_;
  if (mine) SlideshowMusic::Fetch().notifyWindow.compare_exchange_strong(mine, nullptr);
}

bool ViewModePage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  // Two digits are enough for the interval, which Save limits to 1..60.
  SendDlgItemMessageW(window_, kInterval, EM_LIMITTEXT, 2, 0);
  // A download may still be running from an earlier page window. This window takes over its
  // completion message, and the button stays disabled until that message arrives.
  if (SlideshowMusic::Fetch().running.load()) {
    SlideshowMusic::Fetch().notifyWindow.store(window_);
    EnableWindow(GetDlgItem(window_, kFetch), FALSE);
  }
  return true;
}

// As Save stores the row numbers of the first two lists, their order must not change. The track
// list differs: its choice is stored by track id.
void ViewModePage::FillCombos() {
  using options::FillCombo;
  using options::LangTexts;
  FillCombo(GetDlgItem(window_, kArchiveView), LangTexts({L"Options.View.ArchiveSingle", L"Options.View.ArchiveFilmstrip",
                                                          L"Options.View.ArchiveGrid"}));
  FillCombo(GetDlgItem(window_, kEffect), LangTexts({L"Options.View.EffectNone", L"Options.View.EffectPageFlip",
                                                     L"Options.View.EffectFade", L"Options.View.EffectSlide"}));
  FillTracks();
}

// Rescans the tracks and rebuilds the list. Row 0 stands for all tracks and row i + 1 for
// tracks_[i]; Load, Save and UpdateTrackHint rely on this shift by one.
void ViewModePage::FillTracks() {
  tracks_ = SlideshowMusic::ScanTracks();
  HWND list = GetDlgItem(window_, kTrack);
  if (!list) return;
  // Read before the reset, since CB_RESETCONTENT also drops the selection.
  const LRESULT remembered = SendMessageW(list, CB_GETCURSEL, 0, 0);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // The single row is a placeholder. Load and Save test tracks_.empty() and skip the track setting
  // then, so a remembered id survives while no tracks are found.
  if (tracks_.empty()) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lang("Options.View.MusicNone")));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    EnableWindow(list, FALSE);
    return;
  }
  EnableWindow(list, TRUE);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lang("Options.View.MusicAllTracks")));
  for (const MusicTrack& t : tracks_) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.title.c_str()));
  // The selection is kept by position. The upper limit includes size() because of the extra first
  // row: three tracks allow rows 0..3. CB_ERR is -1 and falls back to row 0.
  const bool keep = remembered >= 0 && remembered <= static_cast<LRESULT>(tracks_.size());
  SendMessageW(list, CB_SETCURSEL, keep ? static_cast<WPARAM>(remembered) : 0, 0);
}

void ViewModePage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  SetChecked(window_, kDualCover, v.DualSmartCoverAlone);
  // Negative values are raised to 0 before the cast; otherwise -5 would be shown as 4294967291.
  SetDlgItemInt(window_, kDualGap, static_cast<UINT>(std::max(0, v.DualGap)), FALSE);
  SetDlgItemInt(window_, kWebtoonWidth, static_cast<UINT>(std::max(0, v.WebtoonWidth)), FALSE);
  SetDlgItemInt(window_, kWebtoonGap, static_cast<UINT>(std::max(0, v.WebtoonGap)), FALSE);
  SetChecked(window_, kWebtoonWinMem, v.WebtoonWindowMemory);
  // The setting is a number behind a checkbox: 1 ticks it, and any other value is unticked and
  // becomes 0 at the next Save.
  SetChecked(window_, kWebtoonInterp, v.WebtoonInterp == 1);
  options::SelectCombo(window_, kArchiveView, v.ArchiveViewMode >= 0 && v.ArchiveViewMode <= 2 ? v.ArchiveViewMode : 0);
  SetDlgItemInt(window_, kInterval, static_cast<UINT>(std::max(0, v.SlideshowInterval)), FALSE);
  options::SelectCombo(window_, kEffect, v.SlideshowEffect >= 0 && v.SlideshowEffect <= 3 ? v.SlideshowEffect : 0);
  SetChecked(window_, kLoop, v.SlideshowLoop);
  SetChecked(window_, kRandom, v.SlideshowRandom);
  SetChecked(window_, kProgress, v.ShowSlideshowProgress);
  SetChecked(window_, kBlurBg, v.BlurBgLevel > 0);
  SetChecked(window_, kMusic, v.SlideshowMusic);
  // An id that matches no scanned track, or an empty one, leaves row at 0, the entry for all
  // tracks.
  if (!tracks_.empty()) {
    int row = 0;
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (tracks_[i].id == v.SlideshowMusicTrack) {
        row = static_cast<int>(i) + 1;
        break;
      }
    options::SelectCombo(window_, kTrack, row);
  }
  UpdateTrackHint();
}

void ViewModePage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  const bool cover = Checked(window_, kDualCover);
  // One checkbox drives both fields, so they agree after each Save; SaveUnopened keeps the same
  // rule.
  v.DualCoverAlone = cover;
  v.DualSmartCoverAlone = cover;
  unsigned n = 0;
  // A number field is written back only when its read reports success; otherwise the earlier
  // setting stays.
  if (options::ReadClampedNumber(window_, kDualGap, 0, 50, &n)) v.DualGap = static_cast<std::int32_t>(n);
  // The range is left open here because StripWidth has a special case a plain clamp cannot
  // express: 0 stays 0, 100 becomes 320 and 5000 becomes 3840.
  if (options::ReadClampedNumber(window_, kWebtoonWidth, 0, 0xFFFFFFFFu, &n))
    v.WebtoonWidth = static_cast<std::int32_t>(StripWidth(n));
  if (options::ReadClampedNumber(window_, kWebtoonGap, 0, 100, &n)) v.WebtoonGap = static_cast<std::int32_t>(n);
  v.WebtoonWindowMemory = Checked(window_, kWebtoonWinMem);
  v.WebtoonInterp = Checked(window_, kWebtoonInterp) ? 1 : 0;
  if (const int r = options::ComboSelection(window_, kArchiveView); r >= 0 && r <= 2) v.ArchiveViewMode = r;
  if (options::ReadClampedNumber(window_, kInterval, 1, 60, &n)) v.SlideshowInterval = static_cast<std::int32_t>(n);
  if (const int r = options::ComboSelection(window_, kEffect); r >= 0 && r <= 3) v.SlideshowEffect = r;
  v.SlideshowLoop = Checked(window_, kLoop);
  v.SlideshowRandom = Checked(window_, kRandom);
  v.ShowSlideshowProgress = Checked(window_, kProgress);
  const bool blur = Checked(window_, kBlurBg);
  // The checkbox knows just on and off, while the setting is a level. An existing level such as 3
  // survives a ticked box; level 2 is used when blur is switched on from 0.
  if (!blur) v.BlurBgLevel = 0;
  else if (v.BlurBgLevel == 0) v.BlurBgLevel = 2;
  v.SlideshowBlurBg = blur;
  v.SlideshowMusic = Checked(window_, kMusic);
  // Row 1 is tracks_[0], hence the minus one. Row 0, or no selection, clears the id, which Load
  // shows as all tracks.
  if (!tracks_.empty()) {
    const int row = options::ComboSelection(window_, kTrack);
    if (row >= 1 && row <= static_cast<int>(tracks_.size())) v.SlideshowMusicTrack = tracks_[static_cast<size_t>(row - 1)].id;
    else if (row <= 0) v.SlideshowMusicTrack.clear();
  }
}

// Brings the two derived fields in line with their sources, as Save does, but from the settings
// alone: it reads no control and so needs no window.
void ViewModePage::SaveUnopened(vrellcore::Settings& settings) {
  auto& v = settings.values;
  v.DualCoverAlone = v.DualSmartCoverAlone;
  v.SlideshowBlurBg = v.BlurBgLevel > 0;
}

void ViewModePage::Relocalize() {
  RelocalizeOwnRows();
  if (!window_) return;
  FillCombos();
  // Runs after FillCombos because the refill can change the selected row the hint describes.
  UpdateTrackHint();
}

// A running download takes precedence over the selected track. Otherwise licence L, title T and
// source S give "L — T (S)", with empty parts left out; the row for all tracks gives an empty
// hint.
void ViewModePage::UpdateTrackHint() {
  std::wstring text;
  if (SlideshowMusic::Fetch().running.load()) {
    text = Lang("Options.View.MusicFetching");
  } else {
    const int row = options::ComboSelection(window_, kTrack);
    if (!tracks_.empty() && row >= 1 && row <= static_cast<int>(tracks_.size())) {
      const MusicTrack& t = tracks_[static_cast<size_t>(row - 1)];
      if (!t.license.empty()) text = t.license + L" — ";
      text += t.title;
      if (!t.source.empty()) text += L" (" + t.source + L")";
    }
  }
  SetDlgItemTextW(window_, kTrackHint, text.c_str());
}

// The shared state is set before the worker starts: a stale cancel request is cleared, and the
// window to notify is in place even if the download ends at once.
void ViewModePage::StartMusicFetch() {
  MusicFetchState& d = SlideshowMusic::Fetch();
  // One download at a time; a second start while one runs does nothing.
  if (d.running.load()) return;
  d.cancel.store(false);
  d.notifyWindow.store(window_);
  d.running.store(true);
  // The download runs as an options worker, so the exit joins it with the others.
  if (!options::StartWorker([] { SlideshowMusic::FetchThreadMain(); })) {
    // No worker exists to reset the flag, so it is reset here; left true, it would block each
    // later attempt. The button has not been disabled yet and stays usable.
    d.running.store(false);
    perf::Log("slideshow", "music fetch fail (thread)");
    return;
  }
  perf::Log("slideshow", "music fetch start");
  EnableWindow(GetDlgItem(window_, kFetch), FALSE);
  UpdateTrackHint();
}

// On success detail packs two 16-bit counts: 0x0002000C means 12 in the low half and 2 skipped in
// the high half. On failure it is a code, shown in brackets unless zero.
void ViewModePage::OnFetchDone(WPARAM success, LPARAM detail) {
  EnableWindow(GetDlgItem(window_, kFetch), TRUE);
  std::wstring text;
  if (success) {
    // The folder is scanned again so that the new tracks appear in the list.
    FillTracks();
    const auto value = static_cast<std::uintptr_t>(detail);
    text = std::wstring(Lang("Options.View.MusicFetchDone")) + L": " + std::to_wstring(value & 0xFFFF);
    if (const unsigned skipped = (value >> 16) & 0xFFFF)
      text += std::wstring(L" · ") + Lang("Options.View.MusicFetchSkip") + L" " + std::to_wstring(skipped);
  } else {
    text = Lang("Options.View.MusicFetchFail");
    if (detail != 0) text += L" (" + std::to_wstring(static_cast<long long>(detail)) + L")";
  }
  // Written directly, since UpdateTrackHint would replace the outcome with the details of the
  // selected track.
  SetDlgItemTextW(window_, kTrackHint, text.c_str());
}

bool ViewModePage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kFetch && HIWORD(wParam) == BN_CLICKED) StartMusicFetch();
      else if (LOWORD(wParam) == kTrack && HIWORD(wParam) == CBN_SELCHANGE) UpdateTrackHint();
      else return false;
      result = 0;
      return true;
    case kMsgMusicFetchDone:
      OnFetchDone(wParam, lParam);
      result = 0;
      return true;
    // The window can be destroyed before the page object is, so its handle is withdrawn here too.
    // Returning false lets the normal handling of the message go on.
    case WM_NCDESTROY: ForgetWindow(); return false;
    default: return false;
  }
}

}  // namespace options
