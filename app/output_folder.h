// The folder that DefaultOutputDirectory names, checked once at set-up:
// the text goes in front of every output name as it is, so a folder needs
// its closing '/'; one that does not exist would fail at the first table.
#pragma once

#include <string>

class DiagLog;

// A WARNING when `directory` names an existing folder but lacks the closing
// '/' (the outputs then go to names that begin with it, beside the folder);
// a FATAL entry and the code of a table that cannot be opened (15) when the
// folder the outputs go into does not exist or is no folder. Nothing for an
// empty directory (the working directory).
void CheckOutputFolder(DiagLog& log, const std::string& directory);
