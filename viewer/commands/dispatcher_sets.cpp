// The command sets the dispatcher's gates test, each a fixed list.
#include "viewer/commands/dispatcher.h"
#include "viewer/foundation/command_ids.h"

namespace commands {

namespace {
// Both ends belong to the range, and a range whose lower end lies above its upper end matches
// nothing. IsUnassigned relies on that: between neighbours 10 and 11 the gap is In(id, 11, 10),
// which is false for every id.
bool In(unsigned id, unsigned lo, unsigned hi) { return id >= lo && id <= hi; }
}  // namespace

using namespace cmdid;

bool IsListMutating(unsigned id) {
  // The sort commands are tested as one block of numbers; kSortRating is listed separately below.
  if (In(id, kSortName, kSortReverse)) return true;
  switch (id) {
    case kFileDelete: case kDeletePerm: case kFileRename: case kAlbumSave1: case kAlbumSave2: case kGroupCycle:
    case kEditDate: case kEditGps: case kUndoDelete: case kSortRating: case kExplorerPasteFiles:
      return true;
    default:
      return false;
  }
}

bool IsContainerRefused(unsigned id) {
  // The second range runs from the first playlist slot through kPlaylistNew, so an identifier
  // placed between them joins this set without being named.
  if (In(id, kRatingNone, kRatingReject) || In(id, kPlaylistAddFirst, kPlaylistNew)) return true;
  switch (id) {
    case kFileDelete: case kDeletePerm: case kFileRename: case kOpenExternal: case kSetWallpaper: case kAlbumSave1:
    case kAlbumSave2: case kSaveAs: case kCopyFile: case kEditImage: case kExplorerCut: case kPlaylistAddCurrent:
      return true;
    default:
      return false;
  }
}

// Undoing a delete is part of this set but absent from IsUndoBusyRefused, so the two lists can't
// be merged.
bool IsExplorerBusyRefused(unsigned id) {
  switch (id) {
    case kFileDelete: case kDeletePerm: case kFileRename: case kUndoDelete: case kCopyFile: case kExplorerCut:
    case kExplorerPasteFiles:
      return true;
    default:
      return false;
  }
}

bool IsUndoBusyRefused(unsigned id) {
  if (In(id, kRatingNone, kRatingReject)) return true;
  switch (id) {
    case kAnimFrameSave: case kFileDelete: case kDeletePerm: case kFileRename: case kConvertImage: case kAlbumSave1:
    case kAlbumSave2: case kSaveAs: case kEditDate: case kEditGps: case kCopyFile: case kExplorerCut:
    case kExplorerPasteFiles:
      return true;
    default:
      return false;
  }
}

// kTextLayer isn't listed here; its case in RunPanelToolRow tests the active view itself.
bool IsImageOnly(unsigned id) {
  switch (id) {
    case kAnimFrameSave: case kCopyImage: case kRegionSearch: case kGpsKakao: case kGpsGoogle: case kGpsNaver:
    case kExifCopy: case kMetaInfo:
      return true;
    default:
      return false;
  }
}

bool IsExplorerModal(unsigned id) {
  // The range ends with the map commands, which are in IsImageOnly too; an identifier may belong
  // to several sets.
  if (In(id, kCheckUpdate, kGpsNaver)) return true;
  switch (id) {
    case kOptions: case kAbout: case kFileRename: case kOpenLocation: case kNewWindow: case kOpenExternal:
    case kSetWallpaper: case kFolderOpen: case kPrint: case kConvertImage: case kBookmarkEdit: case kSaveAs:
    case kMetaInfo: case kEditDate: case kEditGps: case kEditImage: case kPlaylistNew: case kPlaylistManager:
      return true;
    default:
      return false;
  }
}

// The gaps between the named identifiers of the view and the general ranges.
bool IsUnassigned(unsigned id) {
  // Each gap runs from one past a named identifier to one before the next named one. Whoever
  // assigns a number inside a gap must move that gap's bounds, or the new command will still be
  // reported as unassigned.
  return In(id, kViewOriginal + 1, kWebtoon100 - 1) || In(id, kWebtoon800 + 1, kDualView - 1) ||
         In(id, kPrewarm + 1, kAnimPlayPause - 1) || id == kDualUnassigned || In(id, kFlipVertical + 1, kOptions - 1) ||
         In(id, kSlideshow + 1, kSlideshowIntervalFirst - 1) || In(id, kSlideshowIntervalLast + 1, kOpenExternal - 1) ||
         In(id, kRegionSearch + 1, kCheckUpdate - 1) || In(id, kRotateRight + 1, kSlideshowBlurNone - 1) ||
         In(id, kSlideshowBlurStrong + 1, kInterpNearest - 1) || In(id, kSortRating + 1, kBrowseRated1 - 1) ||
         In(id, kUiModeExplorer + 1, kExplorerFirst - 1);
}

}  // namespace commands
