#pragma once

// Numeric command ids. Menus, the tool bar and accelerators name a command by
// its id; the handler registered for the id runs whichever of them fired.
// The values are those users and saved settings know from earlier releases.
namespace command_id {

inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFileRecentFirst = 57616;  // one id per entry of the recent-file list
inline constexpr int kRecentFileCapacity = 4;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPreviousPane = 57681;
inline constexpr int kViewToolBars = 59392;
inline constexpr int kViewStatusBar = 59393;

inline constexpr int kExport = 32773;
inline constexpr int kFrameMarkers = 32776;
inline constexpr int kStarTracker = 32778;
inline constexpr int kMetadata = 32779;
inline constexpr int kLightCurve = 32780;

}  // namespace command_id
