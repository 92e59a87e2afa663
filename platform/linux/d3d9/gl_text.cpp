// Text: glyph quads blended over the back buffer from a coverage atlas, outside the Direct3D
// pipeline (no transforms, viewport or fill mode apply). Quads are in Direct3D screen coordinates,
// so a glyph drawn texel for texel spans x - 0.5 to x + width - 0.5.
#include "platform/linux/d3d9/gl_text.h"

#include "platform/linux/d3d9/gl_shader.h"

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

// The atlas's red channel is coverage: it scales only the alpha, and blending then softens the
// glyph's edges.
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

// Builds what the draws share. The atlas unit and the pixel shift never change, so they are set
// once here, which needs the program in use; it stays in use on return. When the program can't be
// built, nothing else is created.
bool TextRenderer::Create() {
    program_ = BuildProgram(kTextVertex, kTextFragment);
    if (!program_) return false;
    colorLocation_ = glGetUniformLocation(program_, "uColor");
    targetLocation_ = glGetUniformLocation(program_, "uTarget");
    atlasSizeLocation_ = glGetUniformLocation(program_, "uAtlasSize");
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uAtlas"), 0);
    glUniform2f(glGetUniformLocation(program_, "uShift"), kPixelShiftX, kPixelShiftY);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    // A vertex is four floats, 16 bytes: the pixel position at byte 0 and the texel position at
    // byte 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);

    // A bound sampler object overrides the texture's own filter and wrap settings. Nearest
    // filtering keeps a glyph drawn texel for texel sharp.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void TextRenderer::Release() {
    for (auto& [key, atlas] : atlases_)
        glDeleteTextures(1, &atlas.texture);
    atlases_.clear();
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
    // Zeroed names make a second Release do nothing.
    program_ = vao_ = buffer_ = sampler_ = 0;
}

// Uploads the atlas if it changed, then draws the list's quads in one call, clipped to clip. Only
// the scissor test is switched off again: the program, vertex array, texture, sampler, viewport,
// depth, cull, fill and blend settings stay as set here, so a caller that tracks GL state has to
// treat its record as out of date.
void TextRenderer::Draw(const TextDrawList& list, LONG width, LONG height, const RECT& clip) {
    const LONG left = clip.left, top = clip.top, right = clip.right, bottom = clip.bottom;
    glActiveTexture(GL_TEXTURE0);
    // A key seen for the first time gets a new entry here, and its texture on the next line.
    Atlas& atlas = atlases_[list.atlasKey];
    if (!atlas.texture) glGenTextures(1, &atlas.texture);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    // Rows are one byte per texel with no padding. Under GL's default alignment of 4, an atlas 5
    // wide would be read as if its rows were 8 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A new size reallocates the texture, a new version alone rewrites the texels in place, and
    // with both unchanged nothing is uploaded.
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
    glBindSampler(0, sampler_);

    vertices_.clear();
    // Six corners of four floats make 24 floats a quad.
    vertices_.reserve(list.quadCount * 24);
    for (size_t i = 0; i < list.quadCount; ++i) {
        const TextQuad& q = list.quads[i];
        // Two triangles sharing the diagonal from (x0, y0) to (x1, y1). Their winding doesn't
        // matter, as culling is turned off below.
        const float corners[6][4] = {{q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y0, q.u1, q.v0}, {q.x1, q.y1, q.u1, q.v1},
                                     {q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y1, q.u0, q.v1}};
        for (const auto& c : corners)
            vertices_.insert(vertices_.end(), c, c + 4);
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                 GL_STREAM_DRAW);

    glUseProgram(program_);
    const D3DCOLOR c = list.color;
    // D3DCOLOR packs alpha, red, green and blue from the top byte down: 0x80FF0000 becomes red 1,
    // green 0, blue 0 and alpha 128 / 255, about 0.5.
    glUniform4f(colorLocation_, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                static_cast<float>(c >> 24) / 255.0f);
    glUniform2f(targetLocation_, static_cast<float>(width), static_cast<float>(height));
    glUniform2f(atlasSizeLocation_, static_cast<float>(list.atlasWidth), static_cast<float>(list.atlasHeight));

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    // Colour is mixed by the source alpha, while the target's own alpha is kept (source times zero
    // plus target times one).
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glEnable(GL_SCISSOR_TEST);
    // GL's scissor box starts at its lower edge: with a height of 600, a clip from top 10 to
    // bottom 30 gives y = 570 and a height of 20.
    glScissor(left, height - bottom, right - left, bottom - top);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(list.quadCount * 6));
    glDisable(GL_SCISSOR_TEST);
}

// Atlases are known by address alone. An atlas that goes away has to be forgotten before its
// address is used again, or a new one there with the same size and version would be drawn with the
// old texels. An unknown key is ignored.
void TextRenderer::Forget(const void* atlasKey) {
    auto found = atlases_.find(atlasKey);
    if (found == atlases_.end()) return;
    glDeleteTextures(1, &found->second.texture);
    atlases_.erase(found);
}

}  // namespace platform::d3d9
