#include "ctrlc.h"

#include <csignal>
#include <unistd.h>

#include "platform.h"

namespace {
ModellApplication* g_currentApplication = nullptr;
volatile std::sig_atomic_t g_ctrlCRequested = 0;
}  // namespace

void SetCurrentApplication(ModellApplication* app) { g_currentApplication = app; }
ModellApplication* CurrentApplication() { return g_currentApplication; }

void CtrlCHandler(int /*signal*/) {
    // Only async-signal-safe calls here: a flag, write(2) and signal().
    std::signal(SIGINT, SIG_IGN);
    if (!g_currentApplication) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    g_ctrlCRequested = 1;
    static const char kText[] = "Cntr-C pressed! please wait...\n";
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)ignored;
}

void InstallCtrlCHandler() {
    platform::SetCtrlCHandler(CtrlCHandler);
    platform::ArmCtrlC();
}

bool CtrlCRequested() { return g_ctrlCRequested != 0; }
void ClearCtrlCRequest() { g_ctrlCRequested = 0; }
