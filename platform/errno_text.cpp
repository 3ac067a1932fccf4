/*
 * Turns an errno value into a sentence, by a fixed table first and by name and number for the
 * rest. It reads only its argument, so callers must save errno early.
 */
#include "platform/errno_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string ErrnoText(int err)
{
    switch (err) {
    case ENOENT: return "ファイルまたはフォルダーがありません。";
    case EACCES: return "アクセスが許可されていません。";
    case EPERM: return "この操作は許可されていません。";
    case EISDIR: return "フォルダーです。";
    case ENOTDIR: return "パスの途中にフォルダーでないものがあります。";
    case ENOSPC: return "ディスクに空きがありません。";
    case EDQUOT: return "ディスクの使用量の上限に達しました。";
    case EIO: return "入出力エラーが起きました。";
    case ELOOP: return "シンボリックリンクをたどれません。";
    case ENAMETOOLONG: return "ファイル名が長すぎます。";
    case EROFS: return "読み取り専用のファイルシステムです。";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます。";
    case ENOMEM: return "メモリが足りません。";
    case EFBIG:
    case EOVERFLOW: return "ファイルが大きすぎます。";
    case EBUSY:
    case ETXTBSY: return "ファイルが使用中です。";
    case ENXIO:
    case ENODEV: return "デバイスがありません。";
    default: break;
    }
    const char* name = strerrorname_np(err);
    // The fixed words take 37 bytes in UTF-8, which leaves 26 for name and number.
    char text[64];
    std::snprintf(text, sizeof text, "システムのエラーです (%s %d)。", name ? name : "errno", err);
    return text;
}
