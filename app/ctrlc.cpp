#include "ctrlc.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <istream>
#include <string>
#include <unistd.h>

#include "modappli.h"
#include "platform.h"

namespace {
// Read by the signal handler: a lock-free atomic, so that the handler may
// load it.
std::atomic<ModellApplication*> g_currentApplication{nullptr};
static_assert(std::atomic<ModellApplication*>::is_always_lock_free);

constexpr std::size_t kMaxAnswer = 300;
constexpr int kCancelWithNextInterval = 1;
}  // namespace

const char* const kCtrlCMenuText =
    "SKIP: \nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and "
    "buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\nchoose one "
    "of the above options: [end-entry]";

void SetCurrentApplication(ModellApplication* app) { g_currentApplication.store(app); }
ModellApplication* CurrentApplication() { return g_currentApplication.load(); }

void CtrlCHandler(int /*signal*/) {
    // Only async-signal-safe calls here: signal(), raise(), write() and
    // plain stores to the volatile sig_atomic_t state.
    std::signal(SIGINT, SIG_IGN);
    ModellApplication* app = g_currentApplication.load();
    if (!app) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    if (app->CtrlCState != 0) return;
    app->CtrlCState = 1;
    static const char kText[] = "\nCntr-C pressed! please wait...\n\n";
    const int saved = errno;
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    errno = saved;
}

void ArmCtrlCHandler() {
    platform::SetCtrlCHandler(CtrlCHandler);
    platform::ArmCtrlC();
}

void ResetCtrlCHandler() { platform::DefaultCtrlC(); }

int ReadCtrlCChoice(std::istream& in, bool* endOfInput) {
    if (endOfInput) *endOfInput = false;
    std::string word;
    in.width(kMaxAnswer);
    if (!(in >> word)) {
        in.clear();
        if (endOfInput) *endOfInput = true;
        return kCancelWithNextInterval;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str()) return 0;
    // A number beyond int is no choice of the menu: it goes on like one.
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return 0;
    return static_cast<int>(value);
}
