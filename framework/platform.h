// The few operating-system services the model needs, behind one small layer:
// the Ctrl-C (SIGINT) disposition, local time stamps and a short sleep.
#pragma once

#include <string>

namespace platform {

using SignalHandler = void (*)(int);

// The run's Ctrl-C handler. The driver registers it once; writers put it back
// when they are done (CtrlCIgnored below).
void SetCtrlCHandler(SignalHandler handler);
void ArmCtrlC();      // install the registered handler (default action when none is registered)
void IgnoreCtrlC();   // ignore SIGINT while a file is read or written
void DefaultCtrlC();  // restore the default action: a Ctrl-C ends the process

// What SIGINT is left at when a file is done with.
enum class AfterFile {
    ArmHandler,     // a writer: the run's handler answers again
    DefaultAction,  // a reader or a table's header: a Ctrl-C ends the process
};

// Ignores SIGINT for as long as it lives. However the work on the file ends,
// a thrown failure included, SIGINT is left as after a finished one: a failed
// close must not keep the rest of the run from being interrupted.
class CtrlCIgnored {
public:
    explicit CtrlCIgnored(AfterFile after);
    ~CtrlCIgnored();
    CtrlCIgnored(const CtrlCIgnored&) = delete;
    CtrlCIgnored& operator=(const CtrlCIgnored&) = delete;

private:
    AfterFile after_;
};

// Local time as YYYY-MM-DDTHH:MM:SS.
std::string LocalTimeStamp();
// Local time in the 24-character calendar form "Www Mmm dd hh:mm:ss yyyy".
std::string CalendarTime();

void SleepMilliseconds(int milliseconds);

}  // namespace platform
