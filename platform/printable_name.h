// A name from the user or the data as a message prints it: control characters (C0, DEL and the
// UTF-8 C1 range) written as \xHH, so a file name can't send escapes to the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline std::string PrintableName(std::string_view name) {
    static const char kHex[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(name.size());
    auto escape = [&](unsigned char byte) {
        printable += "\\x";
        printable += kHex[byte >> 4];
        printable += kHex[byte & 15];
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9f;
        if (c1) {
            escape(byte);
            escape(static_cast<unsigned char>(name[++i]));
        } else if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else {
            printable += name[i];
        }
    }
    return printable;
}

}  // namespace platform
