// Ctrl-C during a run: the handler only records the request; the run loop
// answers it with its menu at the start of the next step.
#pragma once

class ModellApplication;

// The run in progress (null while none exists); Ctrl-C requests go to it.
void SetCurrentApplication(ModellApplication* app);
ModellApplication* CurrentApplication();

// Registers CtrlCHandler as the run's SIGINT handler and installs it.
void InstallCtrlCHandler();
void CtrlCHandler(int signal);

// Set by the handler, cleared by the menu.
bool CtrlCRequested();
void ClearCtrlCRequest();
