// Command, control and resource numbers shared by every layer.
#pragma once

// Resources
constexpr int IDR_MAINFRAME = 128;
constexpr int IDD_JUMP = 130;
constexpr int IDD_HIGHLIGHT = 131;
constexpr int IDD_TIME_JUMP = 132;
constexpr int IDD_FONT = 1544;
constexpr int IDP_OLE_INIT_FAILED = 100;

// Framework commands
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_MRU_FILE1 = 57616;
constexpr int ID_FILE_MRU_LAST = 57631;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int AFX_IDW_TOOLBAR = 59392;
constexpr int AFX_IDW_STATUS_BAR = 59393;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// The system's own commands
constexpr int ID_EDIT_FIND = 32771;
constexpr int ID_README = 32772;
constexpr int ID_JUMP = 32776;
constexpr int ID_VIEW_LINENUMBER = 32777;
constexpr int ID_EXIT_ALL = 32778;
constexpr int ID_REMEMBER_POSITION = 32779;
constexpr int ID_FIND_NEXT_KEY = 32781;
constexpr int ID_FIND_PREV_KEY = 32782;
constexpr int ID_TEST_APPEND = 32783;
constexpr int ID_AUTOSCROLL = 32784;
constexpr int ID_RESET_POSITIONS = 32785;
constexpr int ID_SEARCH_ABORT = 32786;
constexpr int ID_BEEP = 32787;
constexpr int ID_VIEW_FONT = 32788;
constexpr int ID_VIEW_MATCH_LIST = 32789;
constexpr int ID_ENCODING_AUTO = 32790;
constexpr int ID_ENCODING_SJIS = 32791;
constexpr int ID_ENCODING_UTF8 = 32792;
constexpr int ID_VIEW_COUNT_FROM_ONE = 32793;
constexpr int ID_VIEW_HIGHLIGHT = 32794;

// The time-stamp format: found from the file's first lines, each kind in the
// menu's order (32801 to 32807), or none; and the jump to a time.
constexpr int ID_STAMP_AUTO = 32800;
constexpr int ID_STAMP_KIND_FIRST = 32801;
constexpr int ID_STAMP_OFF = 32808;
constexpr int ID_TIME_JUMP = 32809;
constexpr int ID_FILE_SAVE_AS = 32810;
// Several logs opened as one document, their records merged by time.
constexpr int ID_FILE_OPEN_MERGED = 32850;
// Bookmarks: set or clear one on the caret's line, go to the next or the
// previous one, copy the bookmarked lines; the match list's next and
// previous match.
constexpr int ID_BOOKMARK_TOGGLE = 32820;
constexpr int ID_BOOKMARK_NEXT = 32821;
constexpr int ID_BOOKMARK_PREV = 32822;
constexpr int ID_BOOKMARK_COPY = 32823;
constexpr int ID_MATCH_NEXT = 32824;
constexpr int ID_MATCH_PREV = 32825;
// The files of a rotated log opened as one document.
constexpr int ID_FILE_OPEN_ROTATED = 32840;
