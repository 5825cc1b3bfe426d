#pragma once
// The fourteen pages of the options dialog, in list order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/gdi.h"
#include "viewer/options/options_page.h"
#include "viewer/output/slideshow.h"

namespace views {
struct Notification;
}  // namespace views
namespace options {
class ImportUndo;
struct OptionsMemory;
}  // namespace options
namespace engine {
class Engine;
}

namespace options {

class GeneralPage : public OptionsPage {
 public:
  GeneralPage() : OptionsPage(L"Options.General.Title", L"general") {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  // The language row picked: applied at once, the page and its dialog told.
  void ApplyLanguageChoice();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void FillCombos();
  void FillLanguages();
};

class NavPage : public OptionsPage {
 public:
  NavPage(views::Notification* notification, HWND owner)
      : OptionsPage(L"Options.Nav.Title", L"nav"), notification_(notification), owner_(owner) {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  // Asks, then empties the reading positions at once.
  void ClearReadingPositions();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void FillCombos();
  views::Notification* notification_;
  HWND owner_;
};

class ImageProcPage : public OptionsPage {
 public:
  ImageProcPage() : OptionsPage(L"Options.ImageProc.Title", L"imageproc") {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;

 private:
  void FillCombos();
};

class ViewPage : public OptionsPage {
 public:
  // `customColors`: the colour dialog's sixteen custom colours, kept by the caller.
  ViewPage(std::uint32_t customColor, COLORREF* customColors)
      : OptionsPage(L"Options.View.Title", L"view"), customColor_(customColor), customColors_(customColors) {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  void PickColor();
  void UpdateColorButton();
  void UpdateLayoutHint();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void FillCombos();
  std::uint32_t customColor_;
  COLORREF* customColors_;
};

class ViewModePage : public OptionsPage {
 public:
  explicit ViewModePage(std::vector<output::MusicTrack> tracks)
      : OptionsPage(L"Options.ViewMode.Title", L"viewmode"), tracks_(std::move(tracks)) {}
  ~ViewModePage() override;
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void SaveUnopened(vrellcore::Settings& settings) override;
  void Relocalize() override;
  void StartMusicFetch();
  void OnFetchDone(WPARAM success, LPARAM detail);
  void UpdateTrackHint();
  // The page window is going: a running download posts to nobody from now on.
  void ForgetWindow();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void FillCombos();
  void FillTracks();
  std::vector<output::MusicTrack> tracks_;
};

class ExplorerPage : public OptionsPage {
 public:
  ExplorerPage() : OptionsPage(L"Options.Explorer.Title", L"explorer") {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  // Reads the registry values (not the settings) each time.
  void Load(const vrellcore::Settings& settings) override;
  // Writes the values that differ from those last loaded or saved.
  void Save(vrellcore::Settings& settings) override;
  // The other pages' pending state, for the double-click hint.
  void OnShown(const vrellcore::Settings& scratch) override;
  void Relocalize() override;

 private:
  // The page's values as last loaded or saved.
  struct Values {
    int startUiMode = 0;
    int startFolderMode = 0;
    std::wstring startFolder;
    int startView = 0;
    int colorTheme = 0;
    bool toolbarLabels = true;
    bool treePane = true;
    bool previewPane = true;
    int gridCellSize = 160;
    bool gridInfoLine = true;
    bool treeInImage = false;
    int imageDblClick = 0;
  };
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void FillCombos();
  void UpdateFolderState();
  void UpdateHint();
  void PickStartFolder();
  Values values_;
  int viewerDoubleAction_ = 6;
  bool themeSwitch_ = true;
};

class MousePage : public OptionsPage {
 public:
  MousePage() : OptionsPage(L"Options.Mouse.Title", L"mouse") {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void ExportPending(vrellcore::Settings& scratch) override { Save(scratch); }
  void Relocalize() override;

 private:
  void FillCombos();
};

class HotkeyPage : public OptionsPage {
 public:
  HotkeyPage() : OptionsPage(L"Options.Hotkey.Title", L"hotkey") {}
  ~HotkeyPage() override;
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Prepare(vrellcore::Settings& settings) override;
  void Relocalize() override;
  // Gives binding `index` the chord after the fixed-key and conflict checks.
  void AssignKey(size_t index, std::uint16_t key, int modifiers);
  void BeginCapture();

 private:
  struct Chord {
    std::uint16_t key = 0;
    std::uint8_t modifiers = 0;
  };
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  static LRESULT CaptureEditProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam);
  void SetupColumns();
  void FillList();
  int RowOf(size_t index) const;
  void UpdateRow(int row, size_t index);
  int SelectedIndex() const;
  void UpdateButtons();
  void FitList();
  void EndCapture();
  void CaptureKey(WPARAM vk);
  void RestoreYieldedDefaults();
  void ResetAll();

  HWND list_ = nullptr;
  std::vector<Chord> pending_;
  std::vector<bool> touched_;
  bool capturing_ = false;
  int captureIndex_ = -1;
  std::uint8_t heldModifiers_ = 0;
  WNDPROC captureProc_ = nullptr;
};

class PerformancePage : public OptionsPage {
 public:
  // The page window a finishing scan posts to; null once the page is gone.
  struct CacheState {
    std::atomic<HWND> window{nullptr};
  };
  PerformancePage(std::shared_ptr<CacheState> cache, engine::Engine* engine, views::Notification* notification,
                  HWND owner)
      : OptionsPage(L"Options.Perf.Title", L"performance"),
        cache_(std::move(cache)),
        engine_(engine),
        notification_(notification),
        owner_(owner) {}
  ~PerformancePage() override;
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  void UpdateCacheText();
  void ClearCache();
  void OnScanDone();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void FillCombos();
  void StartCacheScan();
  std::shared_ptr<CacheState> cache_;
  bool scanRunning_ = false;
  engine::Engine* engine_;
  views::Notification* notification_;
  HWND owner_;
};

// What the association page and its workers share: the page window (cleared first when the
// page goes, so a late worker posts nothing) and the newest stored result.
struct AssocNamesState {
  std::mutex mutex;
  std::atomic<HWND> window{nullptr};
  std::uint32_t generation = 0;
  std::vector<int> icons;
  std::vector<std::wstring> names;
};

}  // namespace options

namespace shellreg {
class ChangeWatch;
}

namespace options {

class FileAssocPage : public OptionsPage {
 public:
  explicit FileAssocPage(const options::OptionsMemory& memory);
  ~FileAssocPage() override;
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  // Fills or updates the rows and starts a worker for the application names.
  void RefreshRows();
  // A worker's result into the rows, when it is the newest.
  void ApplyNames();
  // Associates or unregisters the ticked rows.
  void RunBatch(bool associate);
  // Hands one row's type to the desktop's own chooser of default applications.
  void OpenSystemChoice(int row);

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void SetupColumnsAndGroups();
  void TickRows(int rule);
  void Watch(bool on);
  std::shared_ptr<AssocNamesState> state_;
  std::uint32_t generation_ = 0;
  std::unique_ptr<shellreg::ChangeWatch> watch_;
  HWND list_ = nullptr;
  const options::OptionsMemory& memory_;
  // The desktop's chooser runs a nested loop: a second request meanwhile does nothing.
  bool choiceRunning_ = false;
};

class ShellPage : public OptionsPage {
 public:
  ShellPage() : OptionsPage(L"Options.Shell.Title", L"shell") {}
  ~ShellPage() override;
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  void RefreshThumbnailRows();
  void SetThumbnailHandlers(const std::vector<std::wstring>& extensions, bool enable);
  void RefreshMenuState();
  void ToggleContextMenu();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void SetupColumns();
  // Each row's tick from the claims, and its type text, which tells an unticked extension
  // whose MIME type a ticked one keeps claimed.
  void ShowTicks();
  // The type name of the table's row of `ext` (without regard to case), else the comic text.
  static std::wstring DescriptionOf(const std::wstring& ext);
  bool populating_ = false;
  std::int32_t menuState_ = 0;
  bool menuKnown_ = false;
  HWND list_ = nullptr;
};

class DecorPage : public OptionsPage {
 public:
  // `customColors`: the colour dialog's sixteen custom colours, kept by the caller.
  DecorPage(vrellcore::Settings& live, HWND owner, COLORREF* customColors)
      : OptionsPage(L"Options.Decor.Title", L"decor"), live_(live), owner_(owner), customColors_(customColors) {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  // Paints one strip of 20 swatches: the default, the 18 palette colours, the custom cell.
  void DrawSwatches(const DRAWITEMSTRUCT& dis);
  // A click on strip `control` at the pointer's place: the cell's colour, or the colour
  // dialog's for the last cell.
  void PickColour(int control);
  // Stores and applies a colour (0xRRGGBB, -1 the default) at once.
  void SetColour(int control, std::int32_t colour);
  // The cell a colour marks (0 default, 1-18 palette, 19 any other) and a cell's colour
  // (-2 for the custom cell, which has none of its own).
  static int SelectedCell(std::int32_t value);
  static std::int32_t CellColour(int cell);

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  std::int32_t ColourOf(int control) const;
  vrellcore::Settings& live_;
  HWND owner_;
  COLORREF* customColors_;
};

class OtherPage : public OptionsPage {
 public:
  // `undo` keeps the settings before an import for the dialog's Cancel (may be null);
  // `folder` is where the export's save dialog starts (the shown picture's folder).
  OtherPage(views::Notification* notification, HWND owner, vrellcore::Settings& live, std::function<void()> reload,
            std::function<void()> changed, ImportUndo* undo = nullptr, std::wstring folder = {})
      : OptionsPage(L"Options.Other.Title", L"etc"),
        notification_(notification),
        owner_(owner),
        live_(live),
        reload_(std::move(reload)),
        changed_(std::move(changed)),
        undo_(undo),
        folder_(std::move(folder)) {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings& settings) override;
  void Relocalize() override;
  // The whole-settings actions and the backup purge; each acts at once.
  void ExportSettings();
  void ImportSettings();
  void ResetSettings();
  void PurgeBackups();
  void UpdateBackupSummary();
  // "1.5 KB", "1.0 MB", "1.00 GB" by the size of `bytes`.
  static std::wstring SizeText(unsigned long long bytes);
  static std::wstring BackupSummary();
  // The edit group's title with the open-in-editor shortcut.
  static std::wstring EditGroupTitle();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void SetCueTexts();
  void UpdateEditGroupTitle();
  void UpdateEditorStates();
  void PickAlbumFolder(int edit);
  void PickEditor();
  void Toast(const std::wstring& text, unsigned long ms);
  views::Notification* notification_;
  HWND owner_;
  vrellcore::Settings& live_;
  std::function<void()> reload_;
  std::function<void()> changed_;
  ImportUndo* undo_;
  std::wstring folder_;
  HWND editGroup_ = nullptr;
};

class DeveloperPage : public OptionsPage {
 public:
  DeveloperPage() : OptionsPage(L"Options.Developer.Title", L"developer") {}
  bool Create(HWND container, HINSTANCE instance, const RECT* area) override;
  void Load(const vrellcore::Settings& settings) override;
  void Save(vrellcore::Settings&) override {}
  void Relocalize() override;
  void ToggleDiagLog();
  void OpenLogFolder();

 private:
  bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

}  // namespace options
