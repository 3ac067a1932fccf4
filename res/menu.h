// Menu 128, accelerator table 128 and toolbar 128 of the main window.
#pragma once

#include "res/resource.h"
#include "res/resource_types.h"

// Lays out the main window's menu, keyboard shortcuts and toolbar as constant tables, tied
// together only by command ids. The menu is flat: nesting comes from the order of entries, so each
// pop-up, the two radio ones inside the view menu included, needs its own MENU_END. The key after
// a tab is only text here; the binding is the kMainAccel entry with the same id, so a changed key
// must be edited in both. Time-format items run from ID_STAMP_KIND_FIRST + 0 to + 6 (32801 to
// 32807); + 7 would equal ID_STAMP_OFF (32808).
inline constexpr MenuRes kMainMenu[] = {
    {MENU_POPUP, "ﾌｧｲﾙ(&F)"},
    {ID_FILE_OPEN, "開く(&O)...\tCtrl+O"},
    {ID_FILE_OPEN_ROTATED, "ﾛｰﾃｰｼｮﾝをまとめて開く(&R)..."},
    {ID_FILE_OPEN_MERGED, "時刻で結合して開く(&M)..."},
    {ID_FILE_SAVE_AS, "名前を付けて保存(&A)...\tCtrl+Shift+S"},
    {MENU_SEPARATOR, nullptr},
    {ID_FILE_MRU_FILE1, "最新のﾌｧｲﾙ"},
    {MENU_SEPARATOR, nullptr},
    {ID_APP_EXIT, "終了(&X)"},
    {ID_EXIT_ALL, "すべて終了(&T)\tAlt+X"},
    {MENU_END, nullptr},

    {MENU_POPUP, "編集(&E)"},
    {ID_EDIT_COPY, "コピー(&C)\tCtrl+C"},
    {ID_BOOKMARK_COPY, "しおりの行をコピー(&L)"},
    {MENU_SEPARATOR, nullptr},
    {ID_BOOKMARK_TOGGLE, "しおりの設定/解除(&B)\tCtrl+F2"},
    {ID_BOOKMARK_NEXT, "次のしおり(&N)\tF2"},
    {ID_BOOKMARK_PREV, "前のしおり(&P)\tShift+F2"},
    {MENU_SEPARATOR, nullptr},
    {ID_JUMP, "ｼﾞｬﾝﾌﾟ(&G)\tCtrl+G"},
    {ID_EDIT_FIND, "検索(&S)\tCtrl+F"},
    {ID_MATCH_NEXT, "一覧の次の一致(&M)\tF4"},
    {ID_MATCH_PREV, "一覧の前の一致(&R)\tShift+F4"},
    {MENU_SEPARATOR, nullptr},
    {ID_SEARCH_ABORT, "検索中断(&A)\tCtrl+X"},
    {MENU_END, nullptr},

    {MENU_POPUP, "表示(&V)"},
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)"},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"},
    {ID_VIEW_MATCH_LIST, "一致行一覧(&L)\tCtrl+L"},
    {MENU_SEPARATOR, nullptr},
    {ID_REMEMBER_POSITION, "ｳｨﾝﾄﾞｳ位置記憶(&M)"},
    {ID_RESET_POSITIONS, "位置情報ﾘｾｯﾄ(&R)"},
    {MENU_SEPARATOR, nullptr},
    {ID_VIEW_FONT, "ﾌｫﾝﾄ(&F)"},
    {ID_VIEW_HIGHLIGHT, "ﾊｲﾗｲﾄ(&H)..."},
    {MENU_SEPARATOR, nullptr},
    {ID_VIEW_LINENUMBER, "行番号表示(&N)"},
    {ID_VIEW_COUNT_FROM_ONE, "行番号を 1 から数える(&O)"},
    {MENU_RADIO_POPUP, "文字ｺｰﾄﾞ(&E)"},
    {ID_ENCODING_AUTO, "自動判定(&A)"},
    {ID_ENCODING_SJIS, "Shift_JIS(&S)"},
    {ID_ENCODING_UTF8, "UTF-8(&U)"},
    {MENU_END, nullptr},
    {MENU_RADIO_POPUP, "時刻の形式(&K)"},
    {ID_STAMP_AUTO, "自動判定(&A)"},
    {ID_STAMP_KIND_FIRST, "ISO 8601(&I)"},
    {ID_STAMP_KIND_FIRST + 1, "journald short-iso(&J)"},
    {ID_STAMP_KIND_FIRST + 2, "syslog(&S)"},
    {ID_STAMP_KIND_FIRST + 3, "ｱｸｾｽﾛｸﾞ (CLF)(&C)"},
    {ID_STAMP_KIND_FIRST + 4, "時刻のみ (HH:MM:SS)(&T)"},
    {ID_STAMP_KIND_FIRST + 5, "UNIX 時間 (秒)(&U)"},
    {ID_STAMP_KIND_FIRST + 6, "UNIX 時間 (ﾐﾘ秒)(&M)"},
    {ID_STAMP_OFF, "なし(&N)"},
    {MENU_END, nullptr},
    {ID_TIME_JUMP, "時刻へｼﾞｬﾝﾌﾟ(&J)...\tCtrl+Shift+G"},
    {ID_BEEP, "ﾋﾞｰﾌﾟ音(&B)"},
    {ID_AUTOSCROLL, "ｵｰﾄｽｸﾛｰﾙ(&A)\tCtrl+S"},
    {MENU_END, nullptr},

    {MENU_POPUP, "ﾍﾙﾌﾟ(&H)"},
    {ID_README, "readme.txt(&R)"},
    {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(zabo) (&A)..."},
    {MENU_END, nullptr},
};

// One command may have several keys, as ID_EDIT_COPY has, but a key should appear once. Some
// commands, such as ID_FIND_NEXT_KEY and ID_NEXT_PANE, have no menu item, so this table is where
// their keys are found. Ctrl+X and Ctrl+S abort a search and toggle autoscroll here, not cut and
// save.
inline constexpr AccelRes kMainAccel[] = {
    {ID_FILE_OPEN, "Ctrl+O"},
    {ID_FILE_SAVE_AS, "Ctrl+Shift+S"},
    {ID_APP_EXIT, "Ctrl+W"},  // this window only, as a desktop's programs close one
    {ID_EXIT_ALL, "Alt+X"},
    {ID_EDIT_COPY, "Ctrl+C"},
    {ID_EDIT_COPY, "Ctrl+Ins"},
    {ID_JUMP, "Ctrl+G"},
    {ID_TIME_JUMP, "Ctrl+Shift+G"},
    {ID_EDIT_FIND, "Ctrl+F"},
    {ID_SEARCH_ABORT, "Ctrl+X"},
    {ID_AUTOSCROLL, "Ctrl+S"},
    {ID_VIEW_MATCH_LIST, "Ctrl+L"},
    {ID_FIND_NEXT_KEY, "F3"},
    {ID_FIND_PREV_KEY, "Shift+F3"},
    {ID_BOOKMARK_TOGGLE, "Ctrl+F2"},
    {ID_BOOKMARK_NEXT, "F2"},
    {ID_BOOKMARK_PREV, "Shift+F2"},
    {ID_MATCH_NEXT, "F4"},
    {ID_MATCH_PREV, "Shift+F4"},
    {ID_TEST_APPEND, "Ctrl+Alt+Shift+T"},
    {ID_EDIT_UNDO, "Alt+Backspace"},
    {ID_NEXT_PANE, "F6"},
    {ID_PREV_PANE, "Shift+F6"},
};

// The images of the toolbar's strip (res/toolbar.xpm).
constexpr int kToolBarImageWidth = 20;
constexpr int kToolBarImageHeight = 19;

// The second value counts images, not table rows: separators use -1 and take no image, so ID_JUMP
// is row 3 but image 2. A button inserted with a new picture in mid-strip shifts the numbers of
// those after it.
inline constexpr ToolBarRes kMainToolBar[] = {
    {ID_FILE_OPEN, 0},
    {MENU_SEPARATOR, -1},
    {ID_EDIT_COPY, 1},
    {ID_JUMP, 2},
    {ID_EDIT_FIND, 3},
    {MENU_SEPARATOR, -1},
    {ID_APP_ABOUT, 4},
};
