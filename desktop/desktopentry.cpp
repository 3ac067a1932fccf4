/*
 * Finds an application's desktop entry in the XDG data directories and turns its Exec line into a
 * command line. The text passes through two layers of unescaping in order: ReadDesktopExec
 * resolves the value escapes, then ExecToCommandLine handles quotes and field codes. Each step
 * gives an empty string when it has no result.
 */
#include "desktop/desktopentry.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/installation.h"

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The user's own directory comes first, so an entry there wins over a system one of the same id.
std::vector<std::string> DataDirs()
{
    std::vector<std::string> dirs;
    std::string home = Env("XDG_DATA_HOME");
    if (home.empty() && !Env("HOME").empty())
        home = Env("HOME") + "/.local/share";
    if (!home.empty())
        dirs.push_back(home);
    std::string list = Env("XDG_DATA_DIRS");
    if (list.empty())
        list = "/usr/local/share:/usr/share";
    // Empty items are skipped: "/a::/b" gives "/a" and "/b". The last item ends at list.size(),
    // which puts pos one past it and stops the loop.
    for (size_t pos = 0; pos <= list.size();) {
        size_t colon = list.find(':', pos);
        if (colon == std::string::npos)
            colon = list.size();
        if (colon > pos)
            dirs.push_back(list.substr(pos, colon - pos));
        pos = colon + 1;
    }
    return dirs;
}

std::string UnescapeValue(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (char c = v[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps its backslash, as does a lone one at the end, so quoting meant
        // for ExecToCommandLine survives.
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool IsFieldCode(char c)
{
    static const std::string codes = "fFuUdDnNickvm";
    return codes.find(c) != std::string::npos;
}

}  // namespace

std::string FindDesktopEntry(const std::string& id)
{
    // A slash in the id could lead out of the applications directory.
    if (id.empty() || id.find('/') != std::string::npos)
        return "";
    // An id "vendor-name.desktop" may also stand for vendor/name.desktop.
    std::string vendorPath = id;
    // Only the first dash becomes a slash: "a-b-c.desktop" is also tried as "a/b-c.desktop".
    if (size_t dash = id.find('-'); dash != std::string::npos)
        vendorPath[dash] = '/';
    for (const std::string& dir : DataDirs()) {
        for (const std::string& relative : {id, vendorPath}) {
            std::string path = dir + "/applications/" + relative;
            if (IsRegularFile(path))
                return path;
        }
    }
    return "";
}

std::string ReadDesktopExec(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (inEntry)
                break;  // the entry group has ended
            // Other groups may hold an Exec key of their own, so keys count only within this one.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        size_t eq = line.find('=');
        if (inEntry && eq != std::string::npos && Trim(line.substr(0, eq)) == "Exec")
            return UnescapeValue(Trim(line.substr(eq + 1)));
    }
    return "";
}

std::string ExecToCommandLine(const std::string& exec)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = exec.size();
    while (i < n) {
        if (exec[i] == ' ' || exec[i] == '\t') {
            ++i;
            continue;
        }
        std::string arg;
        bool quoted = false;
        // Quotes may open and close in mid-argument: a"b c"d is the one argument ab cd.
        for (; i < n && (quoted || (exec[i] != ' ' && exec[i] != '\t')); ++i) {
            char c = exec[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted && c == '\\' && i + 1 < n
                       && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
                // Within quotes a backslash goes only before a double quote, backquote, dollar
                // sign or backslash; before anything else it stays.
                arg += exec[++i];
            } else if (!quoted && c == '%' && i + 1 < n) {
                char code = exec[++i];
                if (code == '%')
                    arg += '%';
                else if (code == 'u' || code == 'U')
                    arg += "%1";
                else if (!IsFieldCode(code))
                    arg += std::string("%") + code;  // not ours to interpret
            } else {
                arg += c;
            }
        }
        if (quoted)
            return "";
        // A dropped field code can leave nothing behind: "app --url=%u %i" becomes "app --url=%1",
        // with no empty argument for %i.
        if (!arg.empty())
            args.push_back(arg);
    }

    std::string line;
    for (const std::string& arg : args) {
        if (arg.find('"') != std::string::npos)
            return "";
        if (!line.empty())
            line += ' ';
        if (arg.find_first_of(" \t") != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}
