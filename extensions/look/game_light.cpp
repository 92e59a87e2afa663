/*
 * Brightens colours in place by a shift and scales down those that overflow a byte.
 */
#include "extensions/look/game_light.h"

void GameLightColor(uint8_t* rgb) {
    int r = rgb[0] << kGameLightShift;
    int g = rgb[1] << kGameLightShift;
    int b = rgb[2] << kGameLightShift;
    // The OR exceeds 255 exactly when a channel does, so max is never 0: (100, 50, 20) shifts to
    // (400, 200, 80) and becomes (255, 127, 51).
    if ((r | g | b) > 255) {
        int max = r > g ? r : g;
        max = max > b ? max : b;
        r = r * 255 / max;
        g = g * 255 / max;
        b = b * 255 / max;
    }
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
}

void GameLightColors(uint8_t* colors, int count, int stride) {
    for (int i = 0; i < count; ++i)
        GameLightColor(colors + static_cast<long>(i) * stride);
}
