// The few operating-system services the model needs, behind one small layer:
// the Ctrl-C (SIGINT) disposition, local time stamps and a short sleep.
#pragma once

#include <string>

namespace platform {

using SignalHandler = void (*)(int);

// The run's Ctrl-C handler. The driver registers it once; readers and writers
// call ArmCtrlC() when they are done to put it back.
void SetCtrlCHandler(SignalHandler handler);
void ArmCtrlC();      // install the registered handler (default action when none is registered)
void IgnoreCtrlC();   // ignore SIGINT while a file is read or written
void DefaultCtrlC();  // restore the default action: a Ctrl-C ends the process

// Local time as YYYY-MM-DDTHH:MM:SS.
std::string LocalTimeStamp();
// Local time in the 24-character calendar form "Www Mmm dd hh:mm:ss yyyy".
std::string CalendarTime();

void SleepMilliseconds(int milliseconds);

}  // namespace platform
