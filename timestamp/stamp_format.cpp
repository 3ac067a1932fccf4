/*
 * Gives each kind a fixed UTF-8 label from a switch; the strings are literals, so a caller frees
 * nothing.
 */
#include "timestamp/stamp_format.h"

const char* StampKindName(StampKind kind)
{
    switch (kind) {
    case StampKind::None: return "なし";
    case StampKind::Iso8601: return "ISO 8601";
    case StampKind::JournalIso: return "journald short-iso";
    case StampKind::Syslog: return "syslog";
    case StampKind::CommonLog: return "ｱｸｾｽﾛｸﾞ (CLF)";
    case StampKind::TimeOfDay: return "時刻のみ (HH:MM:SS)";
    case StampKind::EpochSeconds: return "UNIX 時間 (秒)";
    case StampKind::EpochMillis: return "UNIX 時間 (ﾐﾘ秒)";
    }
    // Only a value outside the enum gets here.
    return "";
}
