// The last stand of the program: whatever ends a run early is turned into
// its FATAL entries and the exit code here, so that the diagnostics file is
// always closed as valid XML.
#pragma once

class DiagLog;

// Call only inside a catch block: reports the exception being handled and
// returns the exit code (the thrown code; 81 for a memory failure; 1 for
// any other exception).
int ReportTopLevelFailure(DiagLog& log);
