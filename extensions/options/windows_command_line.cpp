/*
 * Walks the string once with a single pointer: each turn of the outer loop gathers one word, and a
 * flag remembers whether a quote is open.
 */
#include "extensions/options/windows_command_line.h"

#include <cstddef>

std::vector<std::string> SplitWindowsCommandLine(const char* tail) {
    std::vector<std::string> words;
    if (tail == nullptr) return words;
    const char* p = tail;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0') break;
        std::string word;
        bool quoted = false;
        // A quote left open runs to the end of the string. A bare pair of quotes still yields a
        // word, an empty one.
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    // Three backslashes and a quote: 3 / 2 = 1 backslash is kept and the odd one
                    // makes the quote literal.
                    word.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        word += '"';
                        ++p;
                    }
                    // An even count leaves the quote for the next turn, where it toggles.
                } else {
                    word.append(backslashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    word += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                word += *p++;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}
