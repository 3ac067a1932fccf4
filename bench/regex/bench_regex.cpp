// Pattern search over the ten-million-line log, one Match call per line as
// the search makes it, next to grep -E -c with the same meaning, in one run;
// then lines of the longest length that fail, next to the plain algorithm
// whose cost grows with the square of the line.
//   bench_regex [DATAFILE]   default: $ZABO_BENCH_DATA/log-10m-lf.txt
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/regex/reference_regex.h"
#include "regex/regex.h"
#include "bench_data.h"
#include "bench_tools.h"

namespace {

struct Case {
    const char* user;     // the search text
    const char* grep;     // grep -E with the same meaning on these lines
    bool literal;         // contains a literal: within 2x of grep, else 5x
};

const Case kCases[] = {
    {"[0-9]+ms", "[0-9]+ms", true},
    {"ERROR.*timeout", "ERROR.*timeout", true},
    {"id=99999[0-9]", "id=99999[0-9]", true},
    {"^2026-12-05", "^2026-12-05", true},
    {"handler$", "handler$", true},
    {"[^a-z ]+", "[^a-z ]+", false},
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Lines as the document hands them out: at most 8190 bytes, without CR LF,
// zero-terminated in a buffer of 8192.
long CountMatches(const char* path, CRegex& re, re_pattern* pattern)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        std::exit(2);
    }
    std::vector<char> block(1 << 18);
    char line[8192];
    int used = 0;  // bytes of the current line gathered so far
    long count = 0;
    auto finish = [&] {
        if (used > 0 && line[used - 1] == '\r')
            --used;
        line[used] = '\0';
        count += re.Match(pattern, line);
        used = 0;
    };
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;) {
        const char* p = block.data();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            const char* stop = nl ? nl : end;
            int take = static_cast<int>(std::min<long>(stop - p, 8190 - used));
            std::memcpy(line + used, p, take);
            used += take;
            if (!nl)
                break;
            finish();
            p = nl + 1;
        }
    }
    if (used > 0)
        finish();
    close(fd);
    return count;
}

long GrepCount(const char* path, const char* expr)
{
    std::string out;
    RunTool({"env", "LC_ALL=C", "grep", "-E", "-c", "--", expr, path}, &out);
    return out.empty() ? -1 : std::strtol(out.c_str(), nullptr, 10);
}

// Longest lines of log words that hold no match, timed with both.
void LongLines()
{
    const char* users[] = {"[0-9]+ms", "ERROR.*timeout", "id=99999[0-9]", "handler$", "x[0-9]y", "[0-9]+ms$"};
    std::vector<std::string> lines;
    unsigned state = 1;
    for (int i = 0; i < 40; ++i) {
        // Every literal is there, but never in an order that matches.
        std::string line = "timeout ";
        while (line.size() < 8190) {
            state = state * 1103515245 + 12345;
            line += (state >> 16) % 3 ? "request closed 12 handler " : "ERROR x id=9999 ms ";
        }
        line.resize(8187);
        line += " z.";
        lines.push_back(line);
    }
    std::printf("\n%-16s %9s %9s %9s  (%zu lines of 8190 bytes without a match)\n", "pattern", "plain s", "zabo s",
                "speed-up", lines.size());
    for (const char* user : users) {
        ref::Regex plain;
        ref::Pattern plainPattern;
        CRegex re;
        std::string wrapped = re.WrapPattern(user);
        re_pattern* pattern = re.Compile(wrapped.c_str());
        if (!pattern || !plain.Compile(wrapped.c_str(), plainPattern))
            std::exit(2);
        long found = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (const std::string& line : lines)
            found += plain.Match(plainPattern, line.c_str());
        double plainTime = Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (int rep = 0; rep < 100; ++rep)
            for (const std::string& line : lines)
                found += re.Match(pattern, line.c_str());
        double ourTime = Seconds(t0) / 100;
        std::printf("%-16s %9.4f %9.6f %8.0fx%s\n", user, plainTime, ourTime, plainTime / ourTime,
                    found ? "  UNEXPECTED MATCH" : "");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = BenchDataDir() + "/log-10m-lf.txt";
    }
    SetRegexMessageHandler(nullptr);
    std::printf("%-16s %9s %9s %7s %6s %10s %10s\n", "pattern", "zabo s", "grep s", "ratio", "target", "zabo", "grep");
    int status = 0;
    for (const Case& c : kCases) {
        CRegex re;
        re_pattern* pattern = re.Compile(re.WrapPattern(c.user).c_str());
        if (!pattern)
            return 2;
        auto t0 = std::chrono::steady_clock::now();
        long ours = CountMatches(path.c_str(), re, pattern);
        double ourTime = Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        long theirs = GrepCount(path.c_str(), c.grep);
        double grepTime = Seconds(t0);
        double ratio = ourTime / grepTime;
        double target = c.literal ? 2.0 : 5.0;
        std::printf("%-16s %9.3f %9.3f %7.2f %5.0fx%s %10ld %10ld%s\n", c.user, ourTime, grepTime, ratio, target,
                    ratio <= target ? " " : "!", ours, theirs, ours == theirs ? "" : "  COUNTS DIFFER");
        if (ours != theirs)
            status = 1;
    }
    LongLines();
    return status;
}
