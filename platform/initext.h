// The text of the settings file: INI sections of keys, in the layout the Qt
// settings class reads and writes (escaped names, quoted and escaped values),
// so that a file written by either reads alike in both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniText {
public:
    explicit CIniText(std::string_view text = {});

    // The value's text (a list of values reads back joined by commas);
    // nullopt when the key is absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Creates the section and the key as needed.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The file's text; a key nobody set keeps its stored form.
    std::string Text() const;

private:
    struct Entry {
        std::string key;
        std::string raw;  // the value as stored
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> m_sections;
};
