// Ctrl-C during a run: the handler only records the request in the current
// application; the run loop answers it with its menu at the start of the
// next step.
#pragma once

#include <iosfwd>

class ModellApplication;

// The run in progress (null while none exists); Ctrl-C requests go to it.
// While none exists a Ctrl-C ends the process.
void SetCurrentApplication(ModellApplication* app);
ModellApplication* CurrentApplication();

// The SIGINT handler: ignores further SIGINTs, sets the current
// application's Ctrl-C state from 0 to 1 and tells the user. Only
// async-signal-safe calls.
void CtrlCHandler(int signal);

// Installs CtrlCHandler for SIGINT (the menu after each answer, and every
// writer when it is done).
void ArmCtrlCHandler();
// Restores the default action of SIGINT: a Ctrl-C ends the process.
void ResetCtrlCHandler();

// The menu text, a console-only entry.
extern const char* const kCtrlCMenuText;

// Reads the answer to the menu: one word of at most 300 characters (the rest
// stays unread); its leading decimal number is the choice, 0 when it does
// not begin with one. End of input (a run without a console, as from a
// scheduler) counts as 1, cancel with next interval, so that a SIGINT stops
// such a run cleanly; endOfInput (when given) then becomes true.
int ReadCtrlCChoice(std::istream& in, bool* endOfInput = nullptr);
