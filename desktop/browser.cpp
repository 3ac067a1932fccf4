#include "desktop/browser.h"

#include "platform/messages.h"

std::string BuildBrowserCommand(const std::string& browser, const std::string& address)
{
    std::string command;
    if (size_t at = browser.find("%1"); at == std::string::npos)
        command = browser + " " + address;
    else
        command = browser.substr(0, at) + address + browser.substr(at + 2);
    // Cutting would start a different command than the one asked for.
    if (command.size() > static_cast<size_t>(kMaxCommandLine)) {
        ErrorBox("browser command too long");
        return std::string();
    }
    return command;
}
