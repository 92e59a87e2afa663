// The ANSI text of DrawTextA, code page 949 (Korean), turned into Unicode code points.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::d3dx {

// Appends the code points of bytes[0, count) to out (which it clears first). ASCII passes as it
// is; a double-byte character is looked up in a table that glibc's iconv fills once per lead
// byte, so the text of every frame converts without iconv and without allocating once out has
// grown. Bytes that are not valid code page 949 become '?', one per byte.
void DecodeCp949(const char* bytes, size_t count, std::vector<char32_t>* out);

}  // namespace platform::d3dx
