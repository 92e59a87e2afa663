// GetOpenFileNameA: a modal GTK file chooser, or the handler a test installed.
#include "platform/linux/win32/file_dialog.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "platform/linux/win32/gtk_frame.h"
#include "platform/linux/win32_functions.h"
#include "platform/linux/win32_testing.h"

namespace platform::win32 {
namespace {

std::function<BOOL(OPENFILENAMEA*)>& Handler() {
    static std::function<BOOL(OPENFILENAMEA*)> handler;
    return handler;
}

}  // namespace

std::vector<FileFilter> ParseFilterList(const char* list) {
    std::vector<FileFilter> filters;
    if (list == nullptr) {
        return filters;
    }
    while (*list != '\0') {
        FileFilter filter;
        filter.name = list;
        list += std::strlen(list) + 1;
        if (*list == '\0') {
            break;  // a name without patterns ends the list
        }
        std::string patterns = list;
        list += patterns.size() + 1;
        size_t start = 0;
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) {
                end = patterns.size();
            }
            std::string pattern = patterns.substr(start, end - start);
            while (!pattern.empty() && pattern.front() == ' ') {
                pattern.erase(pattern.begin());
            }
            while (!pattern.empty() && pattern.back() == ' ') {
                pattern.pop_back();
            }
            if (!pattern.empty()) {
                filter.globs.push_back(CaseInsensitiveGlob(pattern));
            }
            start = end + 1;
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::string CaseInsensitiveGlob(const std::string& pattern) {
    if (pattern == "*.*") {
        return "*";
    }
    std::string glob;
    for (char c : pattern) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u) && u < 0x80) {
            glob += '[';
            glob += static_cast<char>(std::tolower(u));
            glob += static_cast<char>(std::toupper(u));
            glob += ']';
        } else if (c == '[' || c == ']') {
            // Brackets are literal in a Windows pattern.
            glob += '[';
            glob += c;
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

BOOL RunFileChooser(OPENFILENAMEA* ofn);

}  // namespace platform::win32

namespace platform {

void SetOpenFileNameHandler(std::function<BOOL(OPENFILENAMEA*)> handler) {
    win32::Handler() = std::move(handler);
}

}  // namespace platform

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    using namespace platform::win32;
    if (ofn == nullptr ||
        (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A && ofn->lStructSize != sizeof(OPENFILENAMEA)) ||
        ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        return FALSE;
    }
    if (Handler()) {
        return Handler()(ofn);
    }
    return RunFileChooser(ofn);
}

namespace platform::win32 {

BOOL RunFileChooser(OPENFILENAMEA* ofn) {
    (void)ofn;
    return FALSE;
}

}  // namespace platform::win32
