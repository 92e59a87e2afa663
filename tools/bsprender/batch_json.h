// The little JSON a collection run needs: records written by us, and read back by the resumed run and
// the catalogue. A record read from disk may have been damaged, so reading is bounded and checked.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A string as a JSON string literal: quotes, backslashes and control characters escaped, and '<' too,
// so a record can sit inside an HTML page's script element as it is.
std::string JsonString(const std::string& text);
// A finite number the same in every run of the same input; null otherwise.
std::string JsonNumber(double value);

struct JsonMember;

struct JsonValue {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
    Type type = Type::kNull;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;     // kArray
    std::vector<JsonMember> members;  // kObject, in file order

    // The member's value, or null when this is no object or has no such member.
    const JsonValue* Find(const char* name) const;
    // Conveniences for a member: the default when it is missing or of another type.
    std::string StringOr(const char* name, const std::string& fallback) const;
    double NumberOr(const char* name, double fallback) const;
    bool BoolOr(const char* name, bool fallback) const;
};

// A pair would need JsonValue complete where it is still being declared.
struct JsonMember {
    std::string name;
    JsonValue value;
};

// The whole text as one value (whitespace around it allowed); false on any fault, nesting past 64 levels
// included.
bool ParseJson(const std::string& text, JsonValue* value);
