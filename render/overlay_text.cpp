#include <climits>
#include <cstring>

#include "render/renderer.h"

namespace {

// 255 at or above 1, 0 at or below 0 (and for NaN), otherwise rounded to nearest.
DWORD ChannelByte(float channel) {
    if (channel >= 1.0f) {
        return 255;
    }
    if (channel > 0.0f) {
        return static_cast<DWORD>(channel * 255.0 + 0.5);
    }
    return 0;
}

}  // namespace

void Renderer::SetTextColor(float r, float g, float b, float a) {
    // Unclamped here; DrawText clamps when it packs the colour.
    textColor[0] = r;
    textColor[1] = g;
    textColor[2] = b;
    textColor[3] = a;
}

void Renderer::DrawText(const char* text, int x, int y) {
    if (text == nullptr) {
        return;
    }

    // The right edge is the byte count times the line height and is not offset by x: the rectangle
    // only has to be wide enough not to clip the line.
    long long right = static_cast<long long>(std::strlen(text)) * fontHeight;
    if (right > INT_MAX) {
        right = INT_MAX;
    } else if (right < INT_MIN) {
        right = INT_MIN;
    }
    textRect.left = x;
    textRect.top = y;
    textRect.right = static_cast<LONG>(right);
    textRect.bottom = y + fontHeight;

    D3DCOLOR color = (ChannelByte(textColor[3]) << 24) | (ChannelByte(textColor[0]) << 16) |
                     (ChannelByte(textColor[1]) << 8) | ChannelByte(textColor[2]);
    font->DrawTextA(nullptr, text, -1, &textRect, DT_LEFT | DT_TOP, color);
}
