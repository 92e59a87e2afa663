// The words of a shader script, as both its readers see them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where and why a script stops being read.
struct ShaderScriptFault {
    int line = 0;
    std::string reason;
};

// A script's word against a keyword, ignoring ASCII case as the game does.
inline bool SameWord(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Whitespace-separated words, "quoted" words, and braces as words of their own; // and /* */ comments.
class ShaderTokenizer {
public:
    ShaderTokenizer(const char* text, size_t length) : p_(text), end_(text + length) {}

    // The next word, and whether a line break came before it. False at the end or at a fault.
    bool Next(std::string_view* token, bool* newLine, ShaderScriptFault* fault) {
        *newLine = false;
        for (;;) {
            while (p_ < end_ && IsSpace(*p_)) {
                if (*p_ == '\n') {
                    ++line_;
                    *newLine = true;
                }
                ++p_;
            }
            if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n')
                    ++p_;
                continue;
            }
            if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '*') {
                const int start = line_;
                p_ += 2;
                while (end_ - p_ >= 2 && !(p_[0] == '*' && p_[1] == '/')) {
                    if (*p_ == '\n') {
                        ++line_;
                        *newLine = true;
                    }
                    ++p_;
                }
                if (end_ - p_ < 2) return Fail(fault, start, "comment not closed");
                p_ += 2;
                continue;
            }
            break;
        }
        if (p_ >= end_) return false;
        tokenLine_ = line_;
        if (*p_ == '{' || *p_ == '}') {
            *token = std::string_view(p_, 1);
            ++p_;
            return true;
        }
        if (*p_ == '"') {
            const char* start = ++p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\n')
                ++p_;
            if (p_ >= end_ || *p_ != '"') return Fail(fault, line_, "quoted word not closed");
            *token = std::string_view(start, static_cast<size_t>(p_ - start));
            ++p_;
            return true;
        }
        const char* start = p_;
        while (p_ < end_ && !IsSpace(*p_) && *p_ != '{' && *p_ != '}' && *p_ != '"' &&
               !(end_ - p_ >= 2 && p_[0] == '/' && (p_[1] == '/' || p_[1] == '*'))) {
            ++p_;
        }
        *token = std::string_view(start, static_cast<size_t>(p_ - start));
        return true;
    }

    int TokenLine() const { return tokenLine_; }
    int Line() const { return line_; }
    bool failed() const { return failed_; }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
    }

    bool Fail(ShaderScriptFault* fault, int line, const char* reason) {
        failed_ = true;
        fault->line = line;
        fault->reason = reason;
        return false;
    }

    const char* p_;
    const char* end_;
    int line_ = 1;
    int tokenLine_ = 1;
    bool failed_ = false;
};
