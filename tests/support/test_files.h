// Files that tests write, and files that started programs make.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A started program runs on its own; give it time to do its work.
inline bool AppearsSoon(const std::string& path)
{
    struct stat st;
    for (int i = 0; i < 500 && ::stat(path.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ::stat(path.c_str(), &st) == 0;
}
