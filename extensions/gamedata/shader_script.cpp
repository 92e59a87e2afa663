#include "extensions/gamedata/shader_script.h"

#include <string_view>

namespace {

// Deeper than any real script nests; a limit keeps a hostile one from costing more.
const int kMaxDepth = 16;

bool SameIgnoringCase(std::string_view a, const char* b) {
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
class Tokenizer {
public:
    Tokenizer(const char* text, size_t length) : p_(text), end_(text + length) {}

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

bool UsableImage(std::string_view name) { return !name.empty() && name[0] != '$' && name[0] != '*'; }

}  // namespace

bool ParseShaderScript(const char* text, size_t length, ShaderTable* table, ShaderScriptFault* fault) {
    Tokenizer tokens(text, length);
    std::string_view token;
    bool newLine = false;
    bool pending = false;  // a word read ahead, not yet used
    auto next = [&]() {
        if (pending) {
            pending = false;
            return true;
        }
        return tokens.Next(&token, &newLine, fault);
    };
    auto fail = [&](int line, std::string reason) {
        fault->line = line;
        fault->reason = std::move(reason);
        return false;
    };

    while (next()) {
        if (token == "{" || token == "}") return fail(tokens.TokenLine(), "a brace with no shader name");
        const std::string name = FoldDataName(token.data(), token.size());
        const int nameLine = tokens.TokenLine();
        if (!next()) {
            return tokens.failed() ? false : fail(nameLine, "shader " + name + " has no body");
        }
        if (token != "{") return fail(tokens.TokenLine(), "expected '{' after shader " + name);

        ShaderImages images;
        int depth = 1;
        while (depth > 0) {
            if (!next()) {
                return tokens.failed() ? false : fail(tokens.Line(), "shader " + name + " is not closed");
            }
            if (token == "{") {
                if (++depth > kMaxDepth) return fail(tokens.TokenLine(), "blocks nested too deep");
                continue;
            }
            if (token == "}") {
                --depth;
                continue;
            }
            // A directive: its keyword, then the words on the same line.
            const std::string_view keyword = token;
            std::string_view arguments[2];
            int argumentCount = 0;
            while (next()) {
                if (newLine || token == "{" || token == "}") {
                    pending = true;
                    break;
                }
                if (argumentCount < 2) arguments[argumentCount] = token;
                ++argumentCount;
            }
            if (tokens.failed()) return false;
            if (depth == 1 && SameIgnoringCase(keyword, "qer_editorimage") && argumentCount >= 1 &&
                images.editorImage.empty()) {
                images.editorImage.assign(arguments[0]);
            } else if (depth == 2 && images.stageImage.empty()) {
                std::string_view image;
                if ((SameIgnoringCase(keyword, "map") || SameIgnoringCase(keyword, "clampMap")) && argumentCount >= 1) {
                    image = arguments[0];
                } else if (SameIgnoringCase(keyword, "animMap") && argumentCount >= 2) {
                    image = arguments[1];
                }
                if (UsableImage(image)) images.stageImage.assign(image);
            }
        }
        table->emplace(name, std::move(images));
    }
    return !tokens.failed();
}
