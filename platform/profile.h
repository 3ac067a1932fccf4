// The settings store: integer and text values by section and key, kept in an
// INI file at $XDG_CONFIG_HOME/VelmorCorp/zabo.ini. Nothing is cached: every
// read goes to the file and sees what any instance wrote last, every write
// reaches the file at once. Instances take turns on a lock beside the file,
// and a write replaces the whole file at once, so no reader ever sees half of
// it. For the user-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/installation.h"

int GetProfileInt(const char* section, const char* key, int def);
// A missing value reads as def, or as the empty text when def is null.
std::string GetProfileString(const char* section, const char* key, const char* def = nullptr);
bool WriteProfileInt(const char* section, const char* key, int value);
bool WriteProfileString(const char* section, const char* key, const char* value);

// Rewrites a stored integer (def when absent or garbage) as change(value) in
// one locked read and write, so that no other instance's change between the
// two is lost. Returns the value found, or nullopt when the lock could not be
// had (nothing is written then). Within a batch the change is made when the
// batch ends, against the value stored then; the value returned is today's.
std::optional<int> UpdateProfileInt(const char* section, const char* key, int def,
                                    const std::function<int(int)>& change);

// While a batch lives (batches nest), writes are held back and reach the file
// in one locked write as the outermost ends; reads see them meanwhile. An exit
// writes all its values this way.
class CProfileBatch {
public:
    CProfileBatch();
    ~CProfileBatch();
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;
};

// Path of the INI file (for tests and the README).
std::string ProfilePath();

// Every setting of the system, in one place.
namespace Settings {
struct IntKey { const char* section; const char* key; int def; };
struct TextKey { const char* section; const char* key; const char* def; };

inline constexpr IntKey AutoScroll{"Option", "AutoScroll", 1};
inline constexpr IntKey Beep{"Option", "Beep", 0};
inline constexpr IntKey LineNumber{"Option", "LineNumber", 1};
inline constexpr IntKey Encoding{"Option", "Encoding", 0};  // the last one chosen: 0 auto, 1 Shift_JIS, 2 UTF-8
inline constexpr IntKey CountFromOne{"Option", "CountFromOne", 0};  // line numbers start at 1
// The last time-stamp format chosen: 0 found in the first lines, 1 to 7 the
// kinds in the menu's order, 8 none.
inline constexpr IntKey StampFormat{"Option", "StampFormat", 0};
inline constexpr IntKey Forget{"WindowPos", "Forget", 0};
inline constexpr TextKey WindowPos{"WindowPos", "Instance%d", nullptr};  // "%d %d %d %d"
inline constexpr IntKey InstanceCount{"Instance", "Count", 0};           // default 1 when read at exit
inline constexpr TextKey FindPlacement{"WindowPlacement", "Find%d", nullptr};  // Base64 of 44 bytes
inline constexpr TextKey FaceName{"Font", "FaceName", "System"};
inline constexpr IntKey PointSize{"Font", "PointSize", 110};
inline const TextKey HomePage{"Option", "HomePage", DefaultHomePage()};  // zabo.html that came with zabo
inline constexpr IntKey MatchListShown{"MatchList", "Shown", 0};
inline constexpr IntKey MatchListHeight{"MatchList", "Height", 200};  // pixels
inline constexpr TextKey MatchHistory{"MatchList", "History", ""};  // the texts listed last, one a line (view/match_history.h)
inline constexpr IntKey MatchListBookmarks{"MatchList", "Bookmarks", 0};  // bookmarked lines are listed too
inline constexpr IntKey MatchListRecords{"MatchList", "Records", 0};  // whole records are listed
inline constexpr TextKey HighlightRules{"Highlight", "Rules", ""};  // the colour rules, one a line (view/colour_rule.h)
inline constexpr const char* RecentFileSection = "Recent File List";  // "File%d", 1..16
inline constexpr const char* ToolBarState = "ToolBar";    // the bars' section, with the keys:
inline constexpr const char* BarLayoutKey = "State";      //   Base64 of the toolbars' layout
inline constexpr const char* StatusBarKey = "StatusBar";  //   0 hidden, 1 shown
}  // namespace Settings

inline int GetProfileInt(const Settings::IntKey& k) { return GetProfileInt(k.section, k.key, k.def); }
inline bool WriteProfileInt(const Settings::IntKey& k, int v) { return WriteProfileInt(k.section, k.key, v); }
inline std::string GetProfileString(const Settings::TextKey& k) { return GetProfileString(k.section, k.key, k.def); }
inline bool WriteProfileString(const Settings::TextKey& k, const char* v) { return WriteProfileString(k.section, k.key, v); }
