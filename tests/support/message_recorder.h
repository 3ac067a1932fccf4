// Records message boxes instead of showing them, while it lives.
#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"

// The constructor installs a sink that appends to boxes and answers IDOK at once; the destructor
// clears it.
struct MessageRecorder {
    struct Box {
        std::string text;
        int type;
    };
    std::vector<Box> boxes;

    MessageRecorder()
    {
        SetMessageSink([this](const std::string& text, int type) {
            boxes.push_back({text, type});
            return IDOK;
        });
    }
    ~MessageRecorder() { SetMessageSink(nullptr); }
    // The sink captures this, and a destroyed copy would clear it while the original still
    // records.
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
};
