#pragma once
// The main window's private message numbers and timer identifiers: every layer that posts to
// the main window or runs one of its timers names them from here.
#include "platform/window/messages.h"

namespace window {

constexpr UINT kMsgEngineWake = WM_APP + 1;
constexpr UINT kMsgCaptureFrame = WM_APP + 2;
constexpr UINT kMsgPasswordRequest = WM_APP + 4;
constexpr UINT kMsgForwardedOpen = WM_APP + 8;
constexpr UINT kMsgRelocalize = WM_APP + 9;
constexpr UINT kMsgShowListEntry = WM_APP + 11;
constexpr UINT kMsgFolderChanged = WM_APP + 12;
constexpr UINT kMsgTestAdjust = WM_APP + 13;
constexpr UINT kMsgTestMetaDump = WM_APP + 14;
constexpr UINT kMsgTestDisplayHook = WM_APP + 15;
constexpr UINT kMsgAiDone = WM_APP + 16;
constexpr UINT kMsgTestAiHook = WM_APP + 17;
constexpr UINT kMsgOcrResult = WM_APP + 18;
constexpr UINT kMsgTestOcr = WM_APP + 19;
constexpr UINT kMsgTestCropArm = WM_APP + 20;
constexpr UINT kMsgTestKeyProbe = WM_APP + 21;
constexpr UINT kMsgTestKeyInject = WM_APP + 25;
constexpr UINT kMsgTestWebtoonDump = WM_APP + 26;
constexpr UINT kMsgArchiveDateTaken = WM_APP + 27;
constexpr UINT kMsgTestTitleBarDump = WM_APP + 29;
constexpr UINT kMsgPlayPlaylist = WM_APP + 30;
constexpr UINT kMsgPickerSource = WM_APP + 31;
constexpr UINT kMsgRecentExists = WM_APP + 36;
constexpr UINT kMsgTestMaxRect = WM_APP + 37;
constexpr UINT kMsgMaximizeBackstop = WM_APP + 38;
constexpr UINT kMsgEditorPrepared = WM_APP + 39;
constexpr UINT kMsgEditorReply = WM_APP + 40;
constexpr UINT kMsgEditorExited = WM_APP + 41;
constexpr UINT kMsgTestEditor = WM_APP + 42;
constexpr UINT kMsgExifTransplant = WM_APP + 43;
constexpr UINT kMsgExplorerTest = WM_APP + 44;
constexpr UINT kMsgTestBarButton = WM_APP + 45;
constexpr UINT kMsgModeGuide = WM_APP + 51;
constexpr UINT kMsgCropResult = WM_APP + 52;
constexpr UINT kMsgUndoBatchDone = WM_APP + 53;

constexpr UINT_PTR kTimerToast = 100;
constexpr UINT_PTR kTimerAnimation = 101;
constexpr UINT_PTR kTimerWelcome = 103;
constexpr UINT_PTR kTimerControlBarFade = 104;
constexpr UINT_PTR kTimerWebtoonScroll = 105;
constexpr UINT_PTR kTimerMiniTitle = 112;
constexpr UINT_PTR kTimerSlideshow = 120;
constexpr UINT_PTR kTimerTransition = 121;
constexpr UINT_PTR kTimerZoomUpgrade = 130;
constexpr UINT_PTR kTimerNavButtons = 131;
constexpr UINT_PTR kTimerResumeDwell = 132;
constexpr UINT_PTR kTimerIdleCursor = 133;
constexpr UINT_PTR kTimerAutoFit = 134;
constexpr UINT_PTR kTimerLiveScrub = 135;
constexpr UINT_PTR kTimerFolderChanges = 136;
constexpr UINT_PTR kTimerHdrOff = 137;
constexpr UINT_PTR kTimerLoupe = 138;
constexpr UINT_PTR kTimerListSwapped = 139;
constexpr UINT_PTR kTimerRegionTip = 145;
constexpr UINT_PTR kTimerAdjacent = 146;
constexpr UINT_PTR kTimerEditorReenum = 147;
constexpr UINT_PTR kTimerRegionZoom = 148;
constexpr UINT_PTR kTimerPlacementSave = 149;
constexpr UINT_PTR kTimerDeferredReenum = 161;
constexpr UINT_PTR kTimerUndoBatch = 162;
constexpr UINT_PTR kTimerCropProgress = 163;
constexpr UINT_PTR kTimerFilmTick = 164;
constexpr UINT_PTR kTimerFilmRequest = 165;
constexpr UINT_PTR kTimerZoomDwell = 166;
constexpr UINT_PTR kTimerWebtoonLoad = 167;
// One shot after the window first shows what it opened: the toolkit's warm-up.
constexpr UINT_PTR kTimerToolkitWarmUp = 168;

constexpr UINT kPlacementSaveDelayMs = 700;

// The media control interface's end-of-play notification (slideshow music).
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;

// The cross-process record that carries a test message (WM_COPYDATA dwData), accepted
// only while the test hooks are switched on.
constexpr ULONG_PTR kTestMessageMagic = 0x58515450;  // "PTQX"

}  // namespace window
