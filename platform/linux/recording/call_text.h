// How the recording device writes arguments: one compact, space-free text per value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/d3d9_types.h"

namespace platform::recording {

std::string Num(long long value);
std::string Float(float value);
std::string Color(D3DCOLOR color);
std::string Rect(const RECT* rect);
std::string Matrix(const D3DMATRIX* matrix);
std::string Viewport(const D3DVIEWPORT9* viewport);
std::string Material(const D3DMATERIAL9* material);
std::string Rects(DWORD count, const D3DRECT* rects);
// Pass -1 as count for a terminated string; a null text is written without quotes, which tells it
// from the text "null".
std::string Text(const char* text, int count);

// Name(a,b,c)
template <typename... Args>
std::string Call(const std::string& name, const Args&... args) {
    // Turn numbers into text with Num or Float first: an int appended to a std::string goes in as
    // one character. No arguments gives Name().
    std::string out = name + "(";
    bool first = true;
    ((out += (first ? "" : ","), out += args, first = false), ...);
    return out + ")";
}

}  // namespace platform::recording
