/*
 * Puts an address into a browser command, either as one length-limited text or as an argument list
 * that is split before the address goes in.
 */
#include "desktop/browser.h"

#include "desktop/process.h"
#include "platform/messages.h"
#include "text/splitstring.h"

std::string BuildBrowserCommand(const std::string& browser, const std::string& address)
{
    // For "x %1 -n" the mark is found at 2, so "x " is kept and the rest resumes at 4.
    std::string command;
    if (size_t at = browser.find("%1"); at == std::string::npos)
        command = browser + " " + address;
    else
        command = browser.substr(0, at) + address + browser.substr(at + 2);
    // Cutting would start a different command than the one asked for.
    if (command.size() > static_cast<size_t>(kMaxCommandLine)) {
        ErrorBox("ブラウザーのコマンドラインが長すぎます。");
        return std::string();
    }
    return command;
}

std::optional<std::vector<std::string>> BrowserArguments(const std::string& browser, const std::string& address)
{
    std::vector<std::string> args;
    if (SplitString(args, browser.c_str(), kCommandSeparators, true) < 0)
        return std::nullopt;
    for (std::string& arg : args) {
        if (size_t at = arg.find("%1"); at != std::string::npos) {
            // Splitting is already done, so "--url=%1" with "a b" stays one argument, "--url=a b".
            arg.replace(at, 2, address);
            return args;
        }
    }
    args.push_back(address);
    return args;
}
