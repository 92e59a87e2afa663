/*
 * Writes JSON strings and numbers, and reads a whole JSON text back into a tree of JsonValue.
 * ParseJson runs a Reader, whose single position `at` moves forward through the text while Value
 * calls itself for members and items. A false from a nested step is passed straight up, so the
 * first fault ends the parse. The lookups by name turn a missing member or one of another type
 * into the caller's fallback.
 */
#include "tools/bsprender/batch_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so bytes of 0x80 and up (UTF-8 sequences) pass through; as negative chars they
    // would fall under the c < 0x20 test.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    // Nine significant digits: 0.1 gives "0.1" and 1234567890 gives "1.23456789e+09".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Searches in file order, so the first of several members with one name wins. The pointer leads
// into this value's own members and lasts only while they are unchanged.
const JsonValue* JsonValue::Find(const char* name) const {
    if (type != Type::kObject) return nullptr;
    for (const auto& member : members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

std::string JsonValue::StringOr(const char* name, const std::string& fallback) const {
    const JsonValue* value = Find(name);
    return value != nullptr && value->type == Type::kString ? value->text : fallback;
}

double JsonValue::NumberOr(const char* name, double fallback) const {
    const JsonValue* value = Find(name);
    return value != nullptr && value->type == Type::kNumber ? value->number : fallback;
}

bool JsonValue::BoolOr(const char* name, bool fallback) const {
    const JsonValue* value = Find(name);
    return value != nullptr && value->type == Type::kBool ? value->boolean : fallback;
}

namespace {

// Value recurses once per level of nesting, so this bounds the stack that a damaged text can use.
const int kMaxDepth = 64;

// Holds a reference to the text, which must outlive the reader. After a false, `at` stays where
// the fault was met; nothing backtracks.
struct Reader {
    const std::string& text;
    size_t at = 0;

    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    }
    // Moves on only when the whole word matches, so Value can try one word after another from the
    // same position. compare stops at the end of the text, so a cut-off "tru" just differs.
    bool Literal(const char* word) {
        size_t length = std::strlen(word);
        if (text.compare(at, length, word) != 0) return false;
        at += length;
        return true;
    }
    // Takes codes up to 0xFFFF, all that four hex digits can give, hence three bytes at most. 0xE9
    // takes the middle branch and becomes C3 A9.
    static void AppendUtf8(unsigned code, std::string* out) {
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xE0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    // Appends to *out without clearing it, so callers pass an empty string. After a false it may
    // hold the part read so far.
    bool String(std::string* out) {
        if (at >= text.size() || text[at] != '"') return false;
        ++at;
        while (at < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"') return true;
            // A raw control character is refused, as JSON demands; JsonString escapes them, so
            // strings it wrote read back.
            if (c < 0x20) return false;
            if (c != '\\') {
                out->push_back(static_cast<char>(c));
                continue;
            }
            if (at >= text.size()) return false;
            char escape = text[at++];
            switch (escape) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '/': out->push_back('/'); break;
                case 'b': out->push_back('\b'); break;
                case 'f': out->push_back('\f'); break;
                case 'n': out->push_back('\n'); break;
                case 'r': out->push_back('\r'); break;
                case 't': out->push_back('\t'); break;
                case 'u': {
                    // All four digits must be there before the loop, which reads without checking
                    // the end again.
                    if (at + 4 > text.size()) return false;
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        char h = text[at++];
                        code <<= 4;
                        if (h >= '0' && h <= '9')
                            code |= unsigned(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            code |= unsigned(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            code |= unsigned(h - 'A' + 10);
                        else
                            return false;
                    }
                    AppendUtf8(code, out);  // surrogate pairs are not ours to write: kept as they are
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool Number(double* out) {
        size_t start = at;
        if (at < text.size() && text[at] == '-') ++at;
        // Gathers any run of number characters and leaves the grammar to strtod, which must use up
        // the whole run: for "1-2" it stops after the 1, and the number is refused. "1e999" is
        // refused as well, since it overflows to infinity.
        while (at < text.size() && std::strchr("0123456789.eE+-", text[at]) != nullptr)
            ++at;
        if (at == start) return false;
        std::string part = text.substr(start, at - start);
        char* end = nullptr;
        *out = std::strtod(part.c_str(), &end);
        return end == part.c_str() + part.size() && std::isfinite(*out);
    }
    // Expects a freshly constructed value: it sets only what differs from the defaults. The
    // outermost value has depth 0, and each member or item is one deeper than its container.
    bool Value(JsonValue* value, int depth) {
        if (depth > kMaxDepth) return false;
        SkipSpace();
        if (at >= text.size()) return false;
        char c = text[at];
        if (c == '{') {
            ++at;
            value->type = JsonValue::Type::kObject;
            SkipSpace();
            if (at < text.size() && text[at] == '}') {
                ++at;
                return true;
            }
            for (;;) {
                // After a comma the loop comes back here and needs another name, so {"a":1,} is
                // refused.
                SkipSpace();
                std::string name;
                if (!String(&name)) return false;
                SkipSpace();
                if (at >= text.size() || text[at] != ':') return false;
                ++at;
                JsonValue member;
                if (!Value(&member, depth + 1)) return false;
                // Members are appended without a check for repeated names, which keeps the file's
                // order.
                value->members.push_back(JsonMember{std::move(name), std::move(member)});
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == '}') {
                    ++at;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            ++at;
            value->type = JsonValue::Type::kArray;
            SkipSpace();
            if (at < text.size() && text[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                JsonValue item;
                if (!Value(&item, depth + 1)) return false;
                value->items.push_back(std::move(item));
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == ']') {
                    ++at;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            value->type = JsonValue::Type::kString;
            return String(&value->text);
        }
        if (Literal("true")) {
            value->type = JsonValue::Type::kBool;
            value->boolean = true;
            return true;
        }
        // boolean is already false in a fresh value, as the type is already kNull for the null
        // below.
        if (Literal("false")) {
            value->type = JsonValue::Type::kBool;
            return true;
        }
        if (Literal("null")) return true;
        // Whatever is left is tried as a number; a stray letter fails there because no character
        // is taken.
        value->type = JsonValue::Type::kNumber;
        return Number(&value->number);
    }
};

}  // namespace

// Value stops right after the first complete value, so the check at the end is what refuses
// trailing text such as "{} x". On false, *value may hold the part read before the fault.
bool ParseJson(const std::string& text, JsonValue* value) {
    Reader reader{text};
    *value = JsonValue();
    if (!reader.Value(value, 0)) return false;
    reader.SkipSpace();
    return reader.at == text.size();
}
