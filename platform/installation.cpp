/*
 * Finds the documents that belong to the program, testing the file system at each call, and turns
 * the path of the home page into a file address that is kept for later calls.
 */
#include "platform/installation.h"

#include <sys/stat.h>

#include <QUrl>

#include <filesystem>
#include <system_error>

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CompanionDocument(const std::string& programDir, const std::string& name)
{
    std::string beside = programDir + "/" + name;
    std::string installed = programDir + "/" ZABO_DOCDIR_FROM_BINDIR "/" + name;
    return IsRegularFile(beside) || !IsRegularFile(installed) ? beside : installed;
}

const char* DefaultHomePage()
{
    // Read from the process itself: this runs before any Qt application object exists.
    static const std::string address = [] {
        std::error_code error;
        // With an error code given, a failed read leaves the path empty and does not throw.
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        std::string page = CompanionDocument(program.parent_path().string(), "zabo.html");
        // Encoding makes the path a valid address; a space in a folder name becomes %20.
        return QUrl::fromLocalFile(QString::fromStdString(page)).toEncoded().toStdString();
    }();
    return address.c_str();
}
