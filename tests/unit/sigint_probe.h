// Where SIGINT goes after a file is done with: a handler that stands for the
// run's, and the disposition as the process has it.
#pragma once

#include <csignal>

#include "platform.h"

namespace sigintprobe {

inline void RunHandler(int) {}

inline platform::SignalHandler Now() {
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    return current.sa_handler;
}

// RunHandler registered and armed for as long as it lives; nothing registered
// and the default action afterwards.
class Armed {
public:
    Armed() {
        platform::SetCtrlCHandler(&RunHandler);
        platform::ArmCtrlC();
    }
    ~Armed() {
        platform::SetCtrlCHandler(nullptr);
        platform::DefaultCtrlC();
    }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

}  // namespace sigintprobe
