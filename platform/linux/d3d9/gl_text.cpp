// Text: glyph quads blended over the back buffer from a coverage atlas, outside the Direct3D
// pipeline (no transforms, viewport or fill mode apply). Quads are in Direct3D screen coordinates,
// so a glyph drawn texel for texel spans x - 0.5 to x + width - 0.5.
#include <algorithm>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

namespace {

// Direct3D's pixel centres, as for every other position (kPixelShiftX, kPixelShiftY).
const char* kTextVertex = R"(#version 330 core
layout(location = 0) in vec2 aPixel;
layout(location = 1) in vec2 aTexel;
uniform vec2 uTarget;
uniform vec2 uAtlasSize;
uniform vec2 uShift;
out vec2 vUv;
void main() {
  vUv = aTexel / uAtlasSize;
  vec2 pixel = aPixel + uShift;
  gl_Position = vec4(pixel.x / uTarget.x * 2.0 - 1.0, 1.0 - pixel.y / uTarget.y * 2.0, 0.0, 1.0);
}
)";

// The atlas holds coverage in its red channel, which scales only the alpha: half-opaque text over
// a half-covered texel blends at 0.25.
const char* kTextFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uAtlas;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(uColor.rgb, uColor.a * texture(uAtlas, vUv).r);
}
)";

}  // namespace

// Builds the program, vertex layout and sampler that DrawTextQuads reuses. If the program fails to
// build, none of the other objects are created.
void GlDevice::CreateTextObjects() {
    textProgram_ = BuildProgram(kTextVertex, kTextFragment);
    if (!textProgram_) return;
    textColorLocation_ = glGetUniformLocation(textProgram_, "uColor");
    textTargetLocation_ = glGetUniformLocation(textProgram_, "uTarget");
    textAtlasSizeLocation_ = glGetUniformLocation(textProgram_, "uAtlasSize");
    // glUniform calls write to the program in use, so it is bound first. The atlas unit and pixel
    // shift are constant and set once here; the other uniforms are set per draw.
    glUseProgram(textProgram_);
    glUniform1i(glGetUniformLocation(textProgram_, "uAtlas"), 0);
    glUniform2f(glGetUniformLocation(textProgram_, "uShift"), kPixelShiftX, kPixelShiftY);

    glGenVertexArrays(1, &textVao_);
    glGenBuffers(1, &textBuffer_);
    glBindVertexArray(textVao_);
    glBindBuffer(GL_ARRAY_BUFFER, textBuffer_);
    glEnableVertexAttribArray(0);
    // Each vertex is four floats, 16 bytes: position at offset 0, texel at offset 8. The pointer
    // call records the buffer bound at that moment, so textBuffer_ must already be bound.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);

    // A sampler object overrides the filter and wrap settings of the texture on its unit, so atlas
    // textures need none of their own.
    glGenSamplers(1, &textSampler_);
    glSamplerParameteri(textSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(textSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(textSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(textSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Draws one list in one call: clip, bring the atlas texture up to date, expand the quads to
// triangles, set the GL state, then hand the state back to the draw cache.
void GlDevice::DrawTextQuads(const TextDrawList& list) {
    if (!initialized_ || !list.atlas || !list.quads || list.quadCount == 0 || list.atlasWidth <= 0 ||
        list.atlasHeight <= 0 || !MakeCurrent())
        return;
    const LONG width = static_cast<LONG>(parameters_.BackBufferWidth);
    const LONG height = static_cast<LONG>(parameters_.BackBufferHeight);
    // The clip is cut to the back buffer: left = -10 and right = 50 become 0 and 50. An empty
    // result returns before any batch is flushed.
    const LONG left = std::max<LONG>(list.clip.left, 0), top = std::max<LONG>(list.clip.top, 0);
    const LONG right = std::min<LONG>(list.clip.right, width), bottom = std::min<LONG>(list.clip.bottom, height);
    if (left >= right || top >= bottom) return;
    // Draws still batched belong beneath the text and must go out before the state below changes
    // under them.
    FlushBatch();
    BindFramebuffer();

    glActiveTexture(GL_TEXTURE0);
    TextAtlas& atlas = atlases_[list.atlasKey];
    if (!atlas.texture) glGenTextures(1, &atlas.texture);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    // Rows are tightly packed single bytes. With GL's default alignment of 4, an atlas 10 wide
    // would be read as 12 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A change of size allocates the texture again; a new version at the same size rewrites it in
    // place; otherwise nothing is uploaded.
    if (atlas.width != list.atlasWidth || atlas.height != list.atlasHeight) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, list.atlasWidth, list.atlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                     list.atlas);
        atlas.width = list.atlasWidth;
        atlas.height = list.atlasHeight;
        atlas.version = list.atlasVersion;
    } else if (atlas.version != list.atlasVersion) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, list.atlasWidth, list.atlasHeight, GL_RED, GL_UNSIGNED_BYTE,
                        list.atlas);
        atlas.version = list.atlasVersion;
    }
    glBindSampler(0, textSampler_);

    textVertices_.clear();
    // Six vertices of four floats make 24 floats per quad.
    textVertices_.reserve(list.quadCount * 24);
    for (size_t i = 0; i < list.quadCount; ++i) {
        const TextQuad& q = list.quads[i];
        // Two triangles share the diagonal from top left to bottom right. Culling is turned off
        // below, so their winding does not matter.
        const float corners[6][4] = {{q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y0, q.u1, q.v0}, {q.x1, q.y1, q.u1, q.v1},
                                     {q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y1, q.u0, q.v1}};
        for (const auto& c : corners)
            textVertices_.insert(textVertices_.end(), c, c + 4);
    }
    glBindVertexArray(textVao_);
    glBindBuffer(GL_ARRAY_BUFFER, textBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(textVertices_.size() * sizeof(float)), textVertices_.data(),
                 GL_STREAM_DRAW);

    glUseProgram(textProgram_);
    // D3DCOLOR is packed as ARGB: 0x80FF0000 gives red 1.0 and alpha 128 / 255, about 0.5.
    const D3DCOLOR c = list.color;
    glUniform4f(textColorLocation_, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                static_cast<float>(c >> 24) / 255.0f);
    glUniform2f(textTargetLocation_, static_cast<float>(width), static_cast<float>(height));
    glUniform2f(textAtlasSizeLocation_, static_cast<float>(list.atlasWidth), static_cast<float>(list.atlasHeight));

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    // Colour blends by source alpha, while the zero and one factors leave the back buffer's alpha
    // as it was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom: with height 480, a clip from 10 to 30 becomes y =
    // 450 and height 20.
    glScissor(left, height - bottom, right - left, bottom - top);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(list.quadCount * 6));
    // Left enabled, the scissor would also cut later draws and clears.
    glDisable(GL_SCISSOR_TEST);

    // Everything the draw state cache knew is stale now.
    glBindSampler(0, samplers_[0]);
    InvalidateGlCache();
}

// Atlases are keyed by address, so an entry must go with its owner: another atlas at the same
// address, with equal size and version, would be drawn with the old texels. An unknown key does
// nothing.
void GlDevice::ForgetTextAtlas(const void* atlasKey) {
    auto found = atlases_.find(atlasKey);
    if (found == atlases_.end()) return;
    if (MakeCurrent()) glDeleteTextures(1, &found->second.texture);
    atlases_.erase(found);
}

}  // namespace platform::d3d9
