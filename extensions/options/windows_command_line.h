// The arguments of a Windows command line: WinMain is given one string, which the C runtime's start-up
// code would have split into argv by its own quoting rules. The viewer's options must read the same
// words there as a console program's argv would hold.
#pragma once

#include <string>
#include <vector>

// Splits the command line after the program name (WinMain's lpCmdLine) as the Microsoft C runtime
// splits its arguments: words end at spaces and tabs outside quotes; a quote toggles quoting (a doubled
// quote inside quotes is one literal quote); 2n backslashes before a quote are n backslashes and the
// quote toggles, 2n+1 are n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> SplitWindowsCommandLine(const char* tail);
