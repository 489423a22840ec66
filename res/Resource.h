#pragma once

/// @short Numbers the window is built around: command identifiers of the ribbon, the
/// codes of the notifications workers send to the main frame, the progress timer and
/// the control identifiers other parts refer to. The numbers are kept as the product
/// has always used them, so log excerpts and support notes keep matching.

// Commands of the ribbon, in the order the buttons are created.
constexpr int ID_RIBBON_OPEN = 313;
constexpr int ID_RIBBON_STOP = 314;
constexpr int ID_RIBBON_SAVE = 315;
constexpr int ID_RIBBON_SEARCH = 316;
constexpr int ID_RIBBON_EXPORT = 343;
constexpr int ID_RIBBON_LOG = 317;
constexpr int ID_RIBBON_HELP = 322;
constexpr int ID_RIBBON_ABOUT = 323;
// The application button's menu.
constexpr int ID_APP_EXPORT_DXL = 350;

// Application looks (no control issues them; the frame applies one at creation) and
// the caption bar command.
constexpr int ID_VIEW_APPLOOK_FIRST = 210;
constexpr int ID_VIEW_APPLOOK_LAST = 218;
constexpr int ID_VIEW_CAPTION_BAR = 221;

// Notifications answered by the main frame: WM_USER (1024) + n. Workers deliver them as
// blocking calls onto the user-interface thread.
constexpr int WM_USER_BASE = 1024;
constexpr int WM_LIST_FOLDER = WM_USER_BASE + 150;       // 1174
constexpr int WM_TREE_RCLICK = WM_USER_BASE + 152;       // 1176, no handler
constexpr int WM_PROGRESS_RANGE = WM_USER_BASE + 155;    // 1179
constexpr int WM_PROGRESS_POS = WM_USER_BASE + 156;      // 1180
constexpr int WM_PREVIEW_MESSAGE = WM_USER_BASE + 165;   // 1189
constexpr int WM_GRID_RCLICK = WM_USER_BASE + 170;       // 1194, no handler
constexpr int WM_SELECT_OUTPUT_TAB = WM_USER_BASE + 179; // 1203
constexpr int WM_SET_CAPTION = WM_USER_BASE + 181;       // 1205
constexpr int WM_SHOW_PREVIEW = WM_USER_BASE + 182;      // 1206
constexpr int WM_APPEND_LOG = WM_USER_BASE + 183;        // 1207

// The status bar's progress animation.
constexpr int IDT_PROGRESS = 1000;
constexpr int kProgressTimerPeriodMs = 100;
constexpr int kProgressSweepMax = 1000;

// Panes and controls.
constexpr int ID_STATUSBAR_PANE_APPNAME = 120;
constexpr int ID_VIEW_FILEVIEW = 311;
constexpr int ID_VIEW_OUTPUTWND = 324;
constexpr int ID_OUTPUT_TABS = 331;
constexpr int ID_OUTPUT_LOG = 332;
constexpr int ID_OUTPUT_VIEWER = 333;
constexpr int ID_STATUS_PROGRESS = 337;

// Output pane pages.
constexpr int kLogPage = 0;
constexpr int kViewerPage = 1;

// Dialogs.
constexpr int IDD_FILE_SETTING = 325;  // source selection
constexpr int IDD_SAVE_REC_DATA = 327; // save options
