// The open-file dialog behind GetOpenFileNameA and the translation of its filter list.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

struct FileFilter {
    std::string name;
    std::vector<std::string> globs;  // GTK patterns, case-insensitive like Windows' own
};

// Splits a Windows filter list (name NUL patterns NUL ... NUL) into filters; the patterns of a
// pair are separated by ';'.
std::vector<FileFilter> ParseFilterList(const char* list);

// "*.BSP" -> "*.[bB][sS][pP]": Windows matches file names without regard to case; "*.*" matches
// every name, with or without a dot.
std::string CaseInsensitiveGlob(const std::string& pattern);

}  // namespace platform::win32
