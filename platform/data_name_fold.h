// The one folding of data names (texture and shader names, archive members, file names matched
// against them): ASCII letters to lower case and '\' to '/', nothing else. The game folds this way,
// and the user's locale must not change which file a name finds (a Turkish 'I' is still 'i').
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr char FoldDataNameChar(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c == '\\' ? '/' : c;
}

inline std::string FoldDataName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = FoldDataNameChar(c);
    return folded;
}

inline std::string FoldDataName(const char* name, size_t length) {
    return FoldDataName(std::string_view(name, length));
}

}  // namespace platform
