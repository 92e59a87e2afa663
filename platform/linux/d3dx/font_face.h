// Finding font files through fontconfig, as GDI finds a face by name and weight.
#pragma once

#include <string>

namespace platform::d3dx {

struct FontFile {
    std::string path;
    int index = 0;  // face within the file
};

// The installed face nearest to family (a metric-compatible one for "Arial"), weight on GDI's
// scale (400 normal, 700 bold). With needed != 0 the face must also cover that character, which
// is how a face for glyphs the first one lacks is found (Hangul for a Latin face).
bool FindFontFile(const char* family, int weight, bool italic, char32_t needed, FontFile* out);

}  // namespace platform::d3dx
