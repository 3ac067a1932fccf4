// The string table: the template string, the messages of the shell and every
// command's text (its status-line prompt, a line feed, its tooltip).
#pragma once

#include "res/resource.h"
#include "res/resource_types.h"

// Fields of the template string, in order: window title, document name,
// name for new documents, filter, extension, automation type id, type name.
constexpr int IDS_TEMPLATE = IDR_MAINFRAME;

inline constexpr StringRes kStringTable[] = {
    {IDS_TEMPLATE, "zabo\n\nZabo\n\n\nZabo.Server\nZabo Server"},
    {IDP_OLE_INIT_FAILED,
     "OLE の初期化に失敗しました。OLE ﾗｲﾌﾞﾗﾘが正しいﾊﾞｰｼﾞｮﾝのものか確認してください。"},
    {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
    {ID_FILE_OPEN, "既存のﾌｧｲﾙを開く\n開く"},
    {ID_FILE_OPEN_ROTATED, "ﾛｸﾞとそのﾛｰﾃｰｼｮﾝされたﾌｧｲﾙを古い順に 1 つにまとめて開く\nﾛｰﾃｰｼｮﾝをまとめて開く"},
    {ID_FILE_OPEN_MERGED, "複数のﾛｸﾞを行の時刻の順に並べて 1 つの画面で開く\n時刻で結合して開く"},
    {ID_FILE_SAVE_AS, "表示している内容を別のﾌｧｲﾙに保存する\n名前を付けて保存"},
    {ID_FILE_MRU_FILE1, "指定のﾌｧｲﾙを開く"},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
    {ID_EXIT_ALL, "現在稼働中のすべての zabo を終了させる\nすべて終了"},
    {ID_EDIT_COPY, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟ-"},
    {ID_BOOKMARK_COPY, "しおりを付けた行をすべてｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nしおりの行をｺﾋﾟｰ"},
    {ID_BOOKMARK_TOGGLE, "ｶｰｿﾙのある行にしおりを付ける・外す\nしおりの設定/解除"},
    {ID_BOOKMARK_NEXT, "次のしおりの行へ移動\n次のしおり"},
    {ID_BOOKMARK_PREV, "前のしおりの行へ移動\n前のしおり"},
    {ID_JUMP, "指定の行へジャンプする\nｼﾞｬﾝﾌﾟ"},
    {ID_EDIT_FIND, "正規表現検索\n検索"},
    {ID_SEARCH_ABORT, "検索中断\n検索中断"},
    {ID_MATCH_NEXT, "一致行一覧にあるｶｰｿﾙの次の一致を選択\n一覧の次の一致"},
    {ID_MATCH_PREV, "一致行一覧にあるｶｰｿﾙの前の一致を選択\n一覧の前の一致"},
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの表示/非表示\nﾂｰﾙ ﾊﾞｰの表示/非表示"},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示/非表示"},
    {ID_REMEMBER_POSITION, "ﾒｲﾝｳｨﾝﾄﾞｳの位置と大きさを記憶・復元する\nｳｨﾝﾄﾞｳ位置記憶"},
    {ID_RESET_POSITIONS, "表示位置復元用のｲﾝｽﾀﾝｽｶｳﾝﾄをﾘｾｯﾄする\nﾘｾｯﾄ"},
    {ID_VIEW_FONT, "ﾌｫﾝﾄの選択\nﾌｫﾝﾄ"},
    {ID_VIEW_HIGHLIGHT, "ﾙｰﾙに従って行や一致部分に色を付ける\nﾊｲﾗｲﾄ"},
    {ID_VIEW_MATCH_LIST, "一致する行の一覧を表示し、その入力欄へ移る\n一致行一覧"},
    {ID_VIEW_LINENUMBER, "行番号を表示する・しない\n行番号表示"},
    {ID_ENCODING_AUTO, "文字コードをﾌｧｲﾙの先頭から判定する\n自動判定"},
    {ID_ENCODING_SJIS, "Shift_JIS として表示する\nShift_JIS"},
    {ID_ENCODING_UTF8, "UTF-8 として表示する\nUTF-8"},
    {ID_STAMP_AUTO, "時刻の形式をﾌｧｲﾙの先頭の行から判定する\n自動判定"},
    {ID_STAMP_KIND_FIRST, "行の時刻を ISO 8601 (2026-12-01 10:00:00.123) として読む\nISO 8601"},
    {ID_STAMP_KIND_FIRST + 1, "行の時刻を journald の short-iso (2026-12-01T10:00:00+0900) として読む\njournald short-iso"},
    {ID_STAMP_KIND_FIRST + 2, "行の時刻を syslog (Dec  1 10:00:00) として読む。年はﾌｧｲﾙの更新時刻から\nsyslog"},
    {ID_STAMP_KIND_FIRST + 3, "行の時刻をｱｸｾｽﾛｸﾞ ([01/Dec/2026:10:00:00 +0000]) として読む\nｱｸｾｽﾛｸﾞ (CLF)"},
    {ID_STAMP_KIND_FIRST + 4, "行の時刻を日付のない時刻 (10:00:00.123) として読む\n時刻のみ"},
    {ID_STAMP_KIND_FIRST + 5, "行頭の数を UNIX 時間の秒として読む\nUNIX 時間 (秒)"},
    {ID_STAMP_KIND_FIRST + 6, "行頭の数を UNIX 時間のﾐﾘ秒として読む\nUNIX 時間 (ﾐﾘ秒)"},
    {ID_STAMP_OFF, "行の時刻を読まない\n時刻なし"},
    {ID_TIME_JUMP, "指定の時刻の行へジャンプする\n時刻へｼﾞｬﾝﾌﾟ"},
    {ID_VIEW_COUNT_FROM_ONE, "行番号を 0 からでなく 1 から数える\n行番号を 1 から数える"},
    {ID_BEEP, "不可能なｶｰｿﾙ移動を要求されたときにﾋﾞｰﾌﾟ\nﾋﾞｰﾌﾟ音"},
    {ID_AUTOSCROLL, "ｵｰﾄｽｸﾛｰﾙする（ﾛｸﾞ表示ｻｰﾊﾞとして使用されている時）\nｵｰﾄｽｸﾛｰﾙ"},
    {ID_README, "readme.txt を表示\nreadme.txt"},
    {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
};

// The text of string id, or the empty text when the table has none. Every
// entry of the recent-file list shares the first entry's prompt.
inline const char* LoadResString(int id)
{
    if (id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
        id = ID_FILE_MRU_FILE1;
    for (const StringRes& s : kStringTable)
        if (s.id == id)
            return s.text;
    return "";
}
