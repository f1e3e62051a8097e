#pragma once
// The breakpoints of every file as the settings file keeps them from one run of the
// program to the next: section "BREAKPOINTS", key "Count", then for each breakpoint i
// from 1 the keys "File<i>" (the file's full path; empty: the editor's text saved in no
// file), "Line<i>", "Enabled<i>" (1 or 0), "Condition<i>", "HitCondition<i>" (">=",
// "==" or "%"), "HitValue<i>" and "LogMessage<i>".

#include "marks/LineBreakpoint.h"
#include "settings/IniFile.h"

namespace zelto {

// The most breakpoints read: a larger count is read up to here.
inline constexpr int MaxStoredBreakpoints = 10000;

// The stored breakpoints by file, each file's by line: an entry whose line is not a
// positive number is skipped, a second one for a line of a file too. Never throws.
FileBreakpoints readBreakpoints(const IniFile &settingsFile);

// Writes the breakpoints in one write (the keys of breakpoints stored before and no
// longer there emptied); one whose file or texts hold a line break, which the file
// cannot hold, is left out. Throws IniFileError when the settings file refuses it; the
// stored breakpoints are then as they were.
void writeBreakpoints(IniFile &settingsFile, const FileBreakpoints &breakpoints);

} // namespace zelto
