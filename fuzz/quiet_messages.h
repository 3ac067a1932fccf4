// Fuzz targets answer every message box at once instead of printing it.
#pragma once

#include <string>

#include "platform/messages.h"

inline void QuietMessages()
{
    static const bool once = [] {
        SetMessageSink([](const std::string&, int) { return IDOK; });
        return true;
    }();
    (void)once;
}
