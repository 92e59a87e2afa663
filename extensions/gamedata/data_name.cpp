/*
 * Judges a name by its text alone, one component at a time, without asking the file system.
 */
#include "extensions/gamedata/data_name.h"

#include <cstring>

bool IsNameInsideData(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':') != nullptr) return false;  // "C:x" is relative to a drive's own folder
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // The terminator closes a component too, so "a/.." is refused, while "a..b/c" passes
            // because that component is four characters long.
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == '\0') return true;
            component = p + 1;
        }
    }
}
