// Runs the benchmarks' reference tools (wc, grep, cat) directly, with no
// shell in between, so that their times hold their own work alone.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

// Runs args (the first looked up on PATH) and returns its exit status. What
// it writes to its standard output goes to *out, or to /dev/null without out.
// A tool that cannot be started ends the benchmark.
inline int RunTool(const std::vector<std::string>& args, std::string* out = nullptr)
{
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        if (pipe(fds) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(err));
        std::exit(1);
    }
    if (out) {
        close(fds[1]);
        out->clear();
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            out->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs grep with args over path and returns its count (-c), -1 without one.
// Its output goes to a pipe: with /dev/null as its output grep would stop at
// the first match.
inline long ToolCount(const char* tool, std::vector<std::string> args, const std::string& path)
{
    args.insert(args.begin(), tool);
    if (std::string(tool) == "rg")  // the single-thread figure is the one compared
        args.insert(args.begin() + 1, "-j1");
    args.push_back(path);
    std::string out;
    RunTool(args, &out);
    return out.empty() ? -1 : std::strtol(out.c_str(), nullptr, 10);
}

inline long GrepCount(std::vector<std::string> args, const std::string& path)
{
    return ToolCount("grep", std::move(args), path);
}

// The fastest of runs runs of run, in seconds.
inline double BestSeconds(int runs, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// A log streamed the way a program writes one: LF lines of about 100 bytes,
// bytes long or a line more.
inline std::string MakeLogStream(size_t bytes)
{
    std::string stream;
    stream.reserve(bytes + 160);
    for (unsigned i = 0; stream.size() < bytes; ++i) {
        char line[160];
        const int n = std::snprintf(line, sizeof line,
                                    "2026-12-05 %02u:%02u:%02u.%03u INFO  [worker-%02u] id=%07u request accepted "
                                    "connection closed took %ums\n",
                                    i / 3600000 % 24, i / 60000 % 60, i / 1000 % 60, i % 1000, i % 64,
                                    i * 2654435761u % 10000000u, i * 7919u % 5000u);
        stream.append(line, static_cast<size_t>(n));
    }
    return stream;
}
