// Any bytes as the text of DrawTextA: the first byte picks the format, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/linux/d3dx/d3dx_font.h"

namespace {

// Reads every atlas texel a run's quads point at, so a quad outside the atlas is caught.
class CheckingExtensions : public platform::DeviceExtensions {
public:
    void DrawTextQuads(const platform::TextDrawList& list) override {
        for (size_t i = 0; i < list.quadCount; ++i) {
            const platform::TextQuad& q = list.quads[i];
            if (q.u0 < 0 || q.v0 < 0 || q.u1 > float(list.atlasWidth) || q.v1 > float(list.atlasHeight) ||
                q.u1 < q.u0 || q.v1 < q.v0) {
                std::abort();
            }
            for (int v = int(q.v0); v < int(q.v1); ++v) {
                for (int u = int(q.u0); u < int(q.u1); ++u)
                    sum += list.atlas[size_t(v) * size_t(list.atlasWidth) + size_t(u)];
            }
        }
    }
    void ForgetTextAtlas(const void*) override {}
    unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CheckingExtensions extensions;
    static ID3DXFont* font = [] {
        ID3DXFont* f = nullptr;
        platform::d3dx::CreateFreeTypeFont(nullptr, &extensions, 20, 700, FALSE, "Arial", &f);
        return f;
    }();
    if (!font || size == 0) return 0;
    static const DWORD kFormats[] = {0,          DT_NOCLIP, DT_CENTER, DT_RIGHT | DT_BOTTOM, DT_VCENTER | DT_SINGLELINE,
                                     DT_CALCRECT};
    const DWORD format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    RECT rect = {1, 10, 1 + 13 * 20, 30};
    // First bytes with the top bit set hand over a terminated copy with count -1, even ones the exact count.
    if (data[0] & 0x80) {
        std::vector<char> text(data + 1, data + size);
        text.push_back('\0');
        font->DrawTextA(nullptr, text.data(), -1, &rect, format, 0xFF00FFFF);
    } else {
        font->DrawTextA(nullptr, reinterpret_cast<const char*>(data + 1), int(size - 1), &rect, format, 0xFF00FFFF);
    }
    return 0;
}
