/*
 * Gathers view, list, rating, playlist, bookmark, slideshow and sorting state in one flat record
 * whose values start at the defaults written beside them. The first group of members owns the
 * storage, and the reference group after it gives some of those values a second name, so a write
 * through either name is seen through both. Because the references point into the record itself,
 * it has to stay one object for its lifetime and be handed on by reference or pointer.
 */
#pragma once
// The snapshot of the viewer's state that the popup-menu builders read instead of AppContext.
// It carries two sets of member names for the same values: the window's capture names and the
// menu builders' names; the second set are references to the first, so the record is not
// copied (a copy would alias the source).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace views {

struct MenuState {
  // isCurrent refers to this item's own current, which is why copying is written by hand: a
  // generated copy constructor would bind it to the source's flag, and a generated assignment
  // would be deleted. The written versions copy just the two values, so items can be stored and
  // relocated in a vector. A new field must be added to both.
  struct BookmarkItem {
    std::wstring label;
    bool current = false;
    bool& isCurrent = current;
    BookmarkItem() = default;
    BookmarkItem(std::wstring l, bool c) : label(std::move(l)), current(c) {}
    BookmarkItem(const BookmarkItem& o) : label(o.label), current(o.current) {}
    BookmarkItem& operator=(const BookmarkItem& o) {
      label = o.label;
      current = o.current;
      return *this;
    }
  };
  using BookmarkMenuEntry = BookmarkItem;
  MenuState();
  ~MenuState();
  // With copying deleted and no move declared, the record can't be put by value into a container
  // that relocates its elements.
  MenuState(const MenuState&) = delete;
  MenuState& operator=(const MenuState&) = delete;

  std::int32_t fitMode = 0;
  bool upscaleSmall = true;
  bool fullscreen = false;
  bool alwaysOnTop = false;
  bool hasImage = false;
  bool hasEntries = false;
  bool browserOpen = false;
  bool framed = false;
  bool hostMode = false;
  bool gridActive = false;
  bool gridIsTarget = false;
  bool webtoonActive = false;
  bool externalEditor = false;
  std::uint32_t webtoonWidth = 0;
  bool dualActive = false;
  std::uint32_t dualMode = 0;
  bool quadActive = false;
  bool coverAlone = false;
  bool smartPair = false;
  bool comicTrim = false;
  bool comicSpread = false;
  bool readingRtl = false;
  std::int32_t rating = -1;
  bool isPick = false;
  bool isReject = false;
  bool ratingAdvance = true;
  bool keepZoom = false;
  bool autoFitWindow = false;
  bool controlBarHidden = false;
  bool filmStripOn = false;
  bool canUndoDelete = false;
  bool adjustPanelOpen = false;
  bool textLayerOn = false;
  bool pickerOn = false;
  bool playlistActive = false;
  std::wstring playlistName;
  std::uint32_t interpolation = 3;
  std::uint32_t hdrMode = 1;
  std::wstring hdrStatus;
  bool targetIsArchive = false;
  bool dateTakenUnavailable = false;
  bool animationLoaded = false;
  float animationSpeed = 1.0f;
  bool bookmarked = false;
  std::vector<BookmarkItem> bookmarkItems;
  bool metadataEditable = false;
  bool exifPanelOpen = false;
  bool fitMonitorOrientation = false;
  bool slideshowRunning = false;
  std::uint32_t slideshowInterval = 3;
  bool slideshowLoop = true;
  bool slideshowRandom = false;
  std::uint32_t slideshowEffect = 0;
  bool slideshowProgress = true;
  std::uint32_t blurLevel = 2;
  std::uint32_t viewBlurLevel = 0;
  bool slideshowMusic = false;
  bool slideshowInset = false;
  bool kenBurns = false;
  std::uint32_t sortType = 0;
  bool sortReverse = false;
  std::uint32_t folderSortType = 0;
  bool folderSortReverse = false;
  std::vector<std::wstring> recentPaths;
  bool recentEnabled = true;
  bool recentPanelShown = false;

  // The menu builders' names.
  std::int32_t& viewMode = fitMode;
  // A new alias must have the exact type of the member it names, since a non-const reference will
  // not bind through a conversion.
  bool& fitUpscaleSmall = upscaleSmall;
  bool& imageShown = hasImage;
  bool& listNonEmpty = hasEntries;
  bool& attachedToFrame = framed;
  bool& gridTarget = gridIsTarget;
  bool& externalEditorMode = externalEditor;
  bool& dualSmartPair = smartPair;
  bool& rtlReading = readingRtl;
  bool& ratingPick = isPick;
  bool& ratingReject = isReject;
  bool& filmStripShown = filmStripOn;
  bool& undoAvailable = canUndoDelete;
  bool& textLayerActive = textLayerOn;
  bool& colorPickerActive = pickerOn;
  std::wstring& activePlaylistName = playlistName;
  std::wstring& hdrStatusText = hdrStatus;
  bool& targetInContainer = targetIsArchive;
  bool& animationActive = animationLoaded;
  std::vector<BookmarkItem>& bookmarks = bookmarkItems;
  bool& exifPanelShown = exifPanelOpen;
  std::uint32_t& slideshowBlurLevel = blurLevel;
  bool& slideshowKenBurns = kenBurns;
};

}  // namespace views
