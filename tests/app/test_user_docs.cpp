// The user's documents keep up with the window: the README, the man page and
// the readme name every menu item by the text the window shows and every key
// of the accelerator table, so a command added without its words is caught.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "res/menu.h"

namespace {

const char* const kDocuments[] = {"README.md", "man/zabo.1", "res/readme.txt"};

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(ZABO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "開く(&O)...\tCtrl+O" is named 開く: the text without its key, its
// mnemonic and the dots that say a dialog follows.
std::string ItemName(const char* text)
{
    std::string name(text);
    name.erase(std::min(name.find('\t'), name.size()));
    if (name.ends_with("..."))
        name.erase(name.size() - 3);
    if (const size_t mnemonic = name.rfind("(&"); mnemonic != std::string::npos)
        name.erase(mnemonic, 4);
    while (name.ends_with(' '))
        name.pop_back();
    return name;
}

// Documents spell out the insert key.
std::string KeyName(const char* key)
{
    const std::string name(key);
    return name.ends_with("+Ins") ? name + "ert" : name;
}

// Keys the table holds for the window's framework that no command answers.
bool DoesNothing(int id)
{
    return id == ID_EDIT_UNDO || id == ID_NEXT_PANE || id == ID_PREV_PANE;
}

// What a user must find in each document: the menu items and the keys.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const MenuRes& item : kMainMenu)
        if (item.text)
            names.push_back(ItemName(item.text));
    for (const AccelRes& accel : kMainAccel)
        if (!DoesNothing(accel.id))
            names.push_back(KeyName(accel.key));
    return names;
}

TEST(UserDocs, NameEveryMenuItemAndKey)
{
    const std::vector<std::string> names = Names();
    for (const char* document : kDocuments) {
        const std::string text = ReadSource(document);
        ASSERT_FALSE(text.empty()) << document;
        for (const std::string& name : names)
            EXPECT_NE(text.find(name), std::string::npos) << document << " does not name " << name;
    }
}

}  // namespace
