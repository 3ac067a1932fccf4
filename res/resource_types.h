// The shapes of the program's resources: its menus, keys, toolbars and
// strings. The framework reads them; the tables themselves are the
// program's (res/menu.h, res/strings.h).
#pragma once

#include <cstring>
#include <string>

// A menu is a flat list: a pop-up opens with MENU_POPUP and its text, closes
// with MENU_END; id 0 is a separator. Texts keep the key after a tab.
constexpr int MENU_POPUP = -1;
constexpr int MENU_END = -2;
constexpr int MENU_SEPARATOR = 0;
// A pop-up inside a pop-up whose items are radio items, one of them checked;
// it closes with MENU_END.
constexpr int MENU_RADIO_POPUP = -3;

struct MenuRes {
    int id;
    const char* text;
};

// Keys in the toolkit's portable key-sequence notation.
struct AccelRes {
    int id;
    const char* key;
};

// Toolbar buttons: a command and its image in the strip, or id 0 for a separator.
struct ToolBarRes {
    int id;
    int image;
};

struct StringRes {
    int id;
    const char* text;
};

// Field n (0-based) of a text whose fields are separated by line feeds; the
// empty text past the last field.
inline std::string ResStringField(const char* text, int n)
{
    const char* p = text;
    for (; n > 0; --n) {
        p = std::strchr(p, '\n');
        if (!p)
            return std::string();
        ++p;
    }
    const char* end = std::strchr(p, '\n');
    return end ? std::string(p, end) : std::string(p);
}
