/*
 * Turns Direct3D arguments into the texts that Call joins into a logged line. Numbers and colours
 * become plain strings, and structures are put together from those strings as comma-separated
 * fields in braces. A null structure or text pointer becomes the bare word null, so callers can
 * log an argument before they test it.
 */
#include "platform/linux/recording/call_text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace platform::recording {

std::string Num(long long value) { return std::to_string(value); }

std::string Float(float value) {
    char buffer[32];
    // Nine significant digits bring any finite float back exactly, and %g drops trailing zeros:
    // 0.5f gives 0.5, 0.1f gives 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

std::string Color(D3DCOLOR color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(color));
    return buffer;
}

// Appending piece by piece (rather than chaining operator+) also keeps GCC 12's -Wrestrict quiet.
static std::string Braced(std::initializer_list<std::string> fields) {
    std::string out = "{";
    bool first = true;
    for (const auto& field : fields) {
        if (!first) out += ',';
        out += field;
        first = false;
    }
    out += '}';
    return out;
}

std::string Rect(const RECT* rect) {
    if (!rect) return "null";
    return Braced({Num(rect->left), Num(rect->top), Num(rect->right), Num(rect->bottom)});
}

static std::string Floats(const float* values, int count) {
    std::string out = "{";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",";
        out += Float(values[i]);
    }
    return out + "}";
}

std::string Matrix(const D3DMATRIX* matrix) {
    if (!matrix) return "null";
    // Takes the rows as one run of sixteen floats, m[0][0] to m[0][3] first and m[3][3] last.
    return Floats(&matrix->m[0][0], 16);
}

std::string Viewport(const D3DVIEWPORT9* v) {
    if (!v) return "null";
    return Braced({Num(v->X), Num(v->Y), Num(v->Width), Num(v->Height), Float(v->MinZ), Float(v->MaxZ)});
}

std::string Material(const D3DMATERIAL9* m) {
    if (!m) return "null";
    const float values[17] = {m->Diffuse.r,  m->Diffuse.g,  m->Diffuse.b,  m->Diffuse.a,  m->Ambient.r,  m->Ambient.g,
                              m->Ambient.b,  m->Ambient.a,  m->Specular.r, m->Specular.g, m->Specular.b, m->Specular.a,
                              m->Emissive.r, m->Emissive.g, m->Emissive.b, m->Emissive.a, m->Power};
    return Floats(values, 17);
}

std::string Rects(DWORD count, const D3DRECT* rects) {
    if (!rects) return "null";
    // Braces nest, one pair per rectangle: {{0,0,8,8},{8,0,16,8}}. A count of 0 with a non-null
    // pointer gives {}.
    std::string out = "{";
    for (DWORD i = 0; i < count; ++i) {
        if (i) out += ",";
        const D3DRECT& r = rects[i];
        out += Braced({Num(r.x1), Num(r.y1), Num(r.x2), Num(r.y2)});
    }
    return out + "}";
}

std::string Text(const char* text, int count) {
    if (!text) return "null";
    // A negative count reads up to the terminator. Otherwise count is an upper bound and a
    // terminator still ends the text sooner, so "abc" gives "ab" for 2 and "abc" for 9.
    std::string bytes = count < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(count)));
    std::string out = "\"";
    out += bytes;
    out += '"';
    return out;
}

}  // namespace platform::recording
