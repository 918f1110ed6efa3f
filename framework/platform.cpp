/*
 * Switches the process's SIGINT disposition and supplies local time texts and a sleep.
 * SetCtrlCHandler only stores the handler; SIGINT changes when ArmCtrlC runs, called directly or
 * by the destructor of a CtrlCIgnored built with ArmHandler.
 */
#include "platform.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <time.h>

namespace platform {

namespace {
SignalHandler g_ctrlCHandler = nullptr;

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}
}  // namespace

void SetCtrlCHandler(SignalHandler handler) { g_ctrlCHandler = handler; }

void ArmCtrlC() { std::signal(SIGINT, g_ctrlCHandler ? g_ctrlCHandler : SIG_DFL); }

void IgnoreCtrlC() { std::signal(SIGINT, SIG_IGN); }

void DefaultCtrlC() { std::signal(SIGINT, SIG_DFL); }

CtrlCIgnored::CtrlCIgnored(AfterFile after) : after_(after) { IgnoreCtrlC(); }

CtrlCIgnored::~CtrlCIgnored() {
    if (after_ == AfterFile::ArmHandler)
        ArmCtrlC();
    else
        DefaultCtrlC();
}

std::string LocalTimeStamp() {
    const std::tm t = LocalNow();
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string CalendarTime() {
    const std::tm t = LocalNow();
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &t);
    return text;
}

void SleepMilliseconds(int milliseconds) {
    // 1500 ms becomes 1 s and 500 * 1000000 ns, which keeps the nanosecond part below one second.
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // nanosleep stores the unslept time back in wait, so a sleep broken by a signal goes on with
    // the remainder.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

}  // namespace platform
