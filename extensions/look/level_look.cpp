/*
 * Draws a level's faces as their shaders describe, beside the level's own loop. The constructor
 * gives faces a shader index and an order number, lights copies of the vertices, and puts vertices
 * that hold still in a static buffer. Each frame BeforeLevel draws the sky; Draw then gathers the
 * visible faces, sorts and groups them, and has AddPasses turn each group into passes that share
 * one upload, with the fog last. Faces with a negative index are left out of the stages. Device
 * states are set for each pass and put back afterwards for the level's loop.
 */
#include "extensions/look/level_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/game_data.h"
#include "extensions/gamedata/texture_file.h"
#include "extensions/look/game_light.h"
#include "extensions/look/level_deform.h"
#include "extensions/look/fog_shader.h"
#include "extensions/look/level_fog.h"
#include "extensions/look/level_sky.h"
#include "extensions/look/shader_parse.h"

namespace {

// Beyond these the frame's stage vertices are not drawn: a hostile level of huge faces and 8-stage
// shaders would otherwise ask for gigabytes a frame.
const size_t kMaxFrameVertices = size_t(1) << 20;
// Three indices for each of 2^20 triangles, counted over all passes of a frame.
const size_t kMaxFrameIndices = size_t(3) << 20;
const int32_t kNotDrawn = -2;  // a face the game skips (a mesh marked nodraw)
const int32_t kSurfaceNoDraw = 0x80;

// A dot counts only after the last slash: "a/b.tga" gives "a/b", while "a.b/c" has its dot in the
// folder part and stays whole.
std::string WithoutExtension(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

// Compares the last four bytes exactly, so `extension` must be four characters with its dot, and
// the name must already be folded.
bool HasExtension(const std::string& folded, const char* extension) {
    return folded.size() >= 4 && folded.compare(folded.size() - 4, 4, extension) == 0;
}

// The names an image is tried as, as the game tries them: as given, then with the other extension.
std::vector<std::string> ImageCandidates(const std::string& image) {
    const std::string folded = FoldDataName(image.data(), image.size());
    // The stem is used only once a four-character extension is known to be there. A name with
    // neither extension is tried as name.tga, name.jpg and then as it stands.
    const std::string stem = image.substr(0, image.size() >= 4 ? image.size() - 4 : 0);
    if (HasExtension(folded, ".tga")) return {image, stem + ".jpg"};
    if (HasExtension(folded, ".jpg")) return {image, stem + ".tga"};
    return {image + ".tga", image + ".jpg", image};
}

uint8_t ToByte(float unit) {
    const float scaled = unit * 255.0f;
    // Written as a negation so that NaN also gives 0 and does not reach the cast. The cast cuts
    // off: 0.5 gives 127.5 and so 127.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

D3DCOLOR Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (D3DCOLOR(a) << 24) | (D3DCOLOR(r) << 16) | (D3DCOLOR(g) << 8) | D3DCOLOR(b);
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The texture's one level filled with one colour, or the game's default image: dark grey with a
// white border, so a face drawn with it shows its texture coordinates.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, int size, bool boxed) {
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the whole mip chain, which the filter call below fills from
    // level 0 for the boxed image; the plain one has a single level.
    if (FAILED(D3DXCreateTexture(device, size, size, boxed ? 0 : 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)) ||
        texture == nullptr) {
        return nullptr;
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        if (locked.pBits != nullptr && locked.Pitch >= size * 4) {
            for (int y = 0; y < size; ++y) {
                // The pitch is in bytes and may exceed size * 4, so each row is found from it.
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < size; ++x) {
                    const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                    row[x] = !boxed || edge ? 0xFFFFFFFFu : 0x20202020u;
                }
            }
        }
        texture->UnlockRect(0);
    }
    if (boxed) D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR);
    return texture;
}

// D3DCMP values for the game's three alpha tests.
struct AlphaTestState {
    DWORD function;
    DWORD reference;
};
AlphaTestState AlphaTestOf(AlphaTest test) {
    switch (test) {
        case AlphaTest::kGreater0: return {D3DCMP_GREATER, 0};
        case AlphaTest::kLess128: return {D3DCMP_LESS, 128};
        case AlphaTest::kGreaterEqual128: return {D3DCMP_GREATEREQUAL, 128};
        case AlphaTest::kNone: break;
    }
    // With no test everything would pass; SetPassStates then keeps the test switched off and does
    // not set these values.
    return {D3DCMP_ALWAYS, 0};
}

}  // namespace

// The steps depend on each other. The fixed textures come first because the sky takes them and
// ShaderFor falls back on the default shader; the sky exists before ShaderFor hands it sky
// shaders; the static vertices come last because they need each face's shader, order and lit
// colours. Without the shaders option or a device faceShader_ stays empty, and DrawStages returns
// on that.
LevelLook::LevelLook(BspLevel& level) : level_(level), opened_(std::chrono::steady_clock::now()) {
    if (!level.extensions.shaders || level.device == nullptr) return;
    MakeFixedTextures();
    // LookPlain leaves the sky, the deforms and the fog null, and the drawing code tests those
    // pointers instead of the setting.
    if (!LookPlain()) sky_ = std::make_unique<LevelSky>(level.device, white_, defaultImage_);
    if (!LookPlain()) deform_ = std::make_unique<LevelDeform>();

    vertexColors_.assign(level.vertices, level.vertices + level.vertexCount);
    patchVertices_ = level.patchTable.vertices;
    // The light is applied to copies, so the level's own vertices keep their colours; FaceGeometry
    // hands out these copies.
    if (level.extensions.gameLight) {
        for (BspVertex& v : vertexColors_)
            GameLightColor(v.color);
        for (BspVertex& v : patchVertices_)
            GameLightColor(v.color);
    }

    // An entry of 0 or more indexes shaders_, -1 leaves the face to the level's own loop, and
    // kNotDrawn lies below -1 so that DrawFog can tell it apart.
    faceShader_.assign(size_t(level.faceCount), -1);
    faceOrder_.assign(size_t(level.faceCount), 0);
    std::unordered_map<int64_t, int32_t> order;
    for (int32_t i = 0; i < level.faceCount; ++i) {
        const BspFace& face = level.faces[i];
        if (!IsDrawnFace(level, i)) continue;
        if (face.texture < 0 || face.texture >= level.textureCount) continue;
        // The flag drops meshes only; a face of another type that has it goes on like any other.
        if (face.type == kFaceMesh && (level.textureRecords[face.texture].flags & kSurfaceNoDraw) != 0) {
            faceShader_[size_t(i)] = kNotDrawn;
            continue;
        }
        // The game lights meshes by vertex, and faces whose lightmap it does not have.
        const bool vertexLit = face.type == kFaceMesh || face.lightmap < 0 ||
                               (face.lightmap >= level.lightmapCount && !level.extensions.externalLightmaps);
        const int shader = ShaderFor(face.texture, vertexLit);
        faceShader_[size_t(i)] = shader;
        if (shader < 0) continue;
        // Shader in the upper half, lightmap in the lower: shader 3 with lightmap 5 gives 3 * 2^32
        // + 5. Vertex-lit faces use -1, so those of one shader share a key whatever their lightmap
        // number.
        const int64_t key = int64_t{shader} * (int64_t{1} << 32) + (vertexLit ? -1 : face.lightmap);
        // A known key keeps its number and a new one gets the next: 0, 1, 2 in the order of first
        // meeting. Equal numbers therefore mean the same shader and lightmap, which is what a
        // frame groups by.
        auto found = order.emplace(key, static_cast<int32_t>(order.size())).first;
        faceOrder_[size_t(i)] = found->second;
    }
    if (!LookPlain()) MakeFog();  // level_effects.cpp
    MakeStaticVertices();
}

// images_ owns what LoadImage made. The image lists in shaders_ borrow those textures, the default
// image or the level's own, so they are not released through the shaders.
LevelLook::~LevelLook() {
    for (auto& [name, texture] : images_)
        if (texture != nullptr) texture->Release();
    for (IDirect3DTexture9* texture : {white_, defaultImage_})
        if (texture != nullptr) texture->Release();
    if (staticBuffer_ != nullptr) staticBuffer_->Release();
}

double LevelLook::ShaderTime() const {
    // A time of 0 or more from the extensions holds all animation at that moment; a negative one
    // means seconds since this object was made.
    if (level_.extensions.shaderTime >= 0.0) return level_.extensions.shaderTime;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
}

// The default shader is stored as soon as its image has been tried, and its index is kept for
// textures whose script or image fails. Should the image be null, StageTexture returns null and
// the stage is skipped.
void LevelLook::MakeFixedTextures() {
    white_ = MakeTexture(level_.device, 8, false);
    defaultImage_ = MakeTexture(level_.device, 16, true);
    LookShader fallback;
    fallback.model.name = "<default>";
    fallback.model.sort = shader_sort::kOpaque;
    fallback.model.stageCount = 1;
    fallback.model.stages[0].map = StageMap::kImage;
    fallback.model.stages[0].imageCount = 1;
    fallback.model.stages[0].rgbGen = RgbGen::kIdentityLighting;
    fallback.images[0].push_back(defaultImage_);
    defaultShader_ = static_cast<int>(shaders_.size());
    shaders_.push_back(std::move(fallback));
}

// Textures are cached under the folded name as given, before an extension is tried, and a failure
// is cached as null, so a missing image is searched for once. The cache keeps ownership: callers
// must not release the result.
IDirect3DTexture9* LevelLook::LoadImage(const std::string& name) {
    const std::string folded = FoldDataName(name.data(), name.size());
    auto cached = images_.find(folded);
    if (cached != images_.end()) return cached->second;
    IDirect3DTexture9* texture = nullptr;
    GameData& data = FoldersOf(level_.extensions).ForCurrentFolder(level_.extensions.archives);
    TextureDirectoryCache directories;
    for (const std::string& candidate : ImageCandidates(name)) {
        DataLocation where;
        // A candidate that fails the name check or is not found makes way for the next one.
        if (!IsNameInsideData(candidate.c_str()) || !data.Locate(candidate, directories, &where)) continue;
        HRESULT result = E_FAIL;
        // D3DX reads a loose file from its path; an archive member is first read into memory, with
        // a limit on its size.
        if (where.loose) {
            result = D3DXCreateTextureFromFileA(level_.device, where.path.c_str(), &texture);
        } else {
            std::vector<uint8_t> bytes;
            if (data.Read(where, kMaxImageMemberBytes, &bytes) && !bytes.empty()) {
                result = D3DXCreateTextureFromFileInMemory(level_.device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                           &texture);
            }
        }
        // An image that is found but cannot be decoded does not end the search, so after a broken
        // .tga the .jpg still gets its turn.
        if (FAILED(result)) texture = nullptr;
        if (texture != nullptr) break;
    }
    images_.emplace(folded, texture);
    return texture;
}

// The game looks for a script-less texture's image as ".tga" before ".jpg", the plain path the other way
// round: where the plain path found a ".jpg" and a ".tga" of that name exists, the game shows the ".tga".
IDirect3DTexture9* LevelLook::GameImplicitImage(int32_t texture, const std::string& name) {
    const BspTexture& record = level_.textureRecords[texture];
    // The name field has a fixed size and may fill it without a terminator, so the search is
    // bounded by the field.
    const char* end = static_cast<const char*>(std::memchr(record.name, '\0', sizeof record.name));
    const std::string found(record.name, end != nullptr ? size_t(end - record.name) : sizeof record.name);
    if (!HasExtension(FoldDataName(found.data(), found.size()), ".jpg")) return level_.textures[texture];
    GameData& data = FoldersOf(level_.extensions).ForCurrentFolder(level_.extensions.archives);
    TextureDirectoryCache directories;
    DataLocation where;
    const std::string tga = name + ".tga";
    if (!IsNameInsideData(tga.c_str()) || !data.Locate(tga, directories, &where)) return level_.textures[texture];
    IDirect3DTexture9* image = LoadImage(tga);
    // The ways out that find no .tga return the level's own texture; ShaderFor compares with that
    // pointer to see whether the image was replaced.
    return image != nullptr ? image : level_.textures[texture];
}

// Tries in turn the script table, the default shader for a missing texture, a .tga in place of the
// level's .jpg, and the vertex-lit image. What is left, a plain lightmapped texture, gets -1 and
// stays with the level's loop. The result is cached, so a failing shader is parsed and reported
// once for each way of lighting.
int LevelLook::ShaderFor(int32_t texture, bool vertexLit) {
    // Texture 7 gives 14 when lightmapped and 15 when vertex-lit, as the two can end in different
    // shaders.
    const int64_t key = int64_t{texture} * 2 + (vertexLit ? 1 : 0);
    auto cached = shaderOfKey_.find(key);
    if (cached != shaderOfKey_.end()) return cached->second;
    int result = -1;

    const BspTexture& record = level_.textureRecords[texture];
    const char* end = static_cast<const char*>(std::memchr(record.name, '\0', sizeof record.name));
    const std::string name =
        WithoutExtension(std::string(record.name, end != nullptr ? size_t(end - record.name) : sizeof record.name));
    GameData& data = FoldersOf(level_.extensions).ForCurrentFolder(level_.extensions.archives);
    const ShaderTable& table = data.Shaders();
    auto found = table.find(FoldDataName(name.data(), name.size()));
    if (found != table.end()) {
        LookShader shader;
        shader.model = ParseShaderModel(found->first, found->second.script, found->second.body);
        ShaderModel& model = shader.model;
        // The first missing image ends both loops through model.failure, and the whole shader is
        // then replaced by the default one instead of being drawn with a stage absent.
        for (int s = 0; s < model.stageCount && model.failure.empty(); ++s) {
            const ShaderStage& stage = model.stages[s];
            if (stage.map != StageMap::kImage) continue;
            for (int f = 0; f < stage.imageCount && model.failure.empty(); ++f) {
                IDirect3DTexture9* image = LoadImage(stage.images[f]);
                if (image == nullptr) model.failure = "image '" + stage.images[f] + "' not found";
                shader.images[s].push_back(image);
            }
        }
        if (model.sky && model.failure.empty() && sky_ == nullptr) {
            result = -1;  // the plain look: the level's loop shows the sky's image
        } else if (model.sky && model.failure.empty()) {
            // Taken before the push, the size is the position the new shader is about to get, and
            // the sky knows the shader by that number.
            result = static_cast<int>(shaders_.size());
            shaders_.push_back(std::move(shader));
            sky_->AddShader(result, shaders_.back().model, shaders_.back().images,
                            [this](const std::string& image) { return LoadImage(image); });
        } else if (!model.failure.empty()) {
            data.Report((model.script.empty() ? std::string("scripts") : model.script) + ": shader " + model.name +
                        ": " + model.failure + "; drawn as the game's default shader");
            result = defaultShader_;
        } else {
            result = static_cast<int>(shaders_.size());
            shaders_.push_back(std::move(shader));
        }
    } else if (level_.textures[texture] == nullptr) {
        // There is neither a script nor a texture here, so the face shows the default image.
        result = defaultShader_;
    } else if (IDirect3DTexture9* own = GameImplicitImage(texture, name); own != level_.textures[texture]) {
        // The game's implicit shader of a lightmapped face, its lightmap then its image filtered over it.
        LookShader shader;
        shader.model.name = name;
        shader.model.sort = shader_sort::kOpaque;
        shader.model.stageCount = vertexLit ? 1 : 2;
        ShaderStage& image = shader.model.stages[vertexLit ? 0 : 1];
        image.map = StageMap::kImage;
        image.imageCount = 1;
        image.rgbGen = vertexLit ? RgbGen::kExactVertex : RgbGen::kIdentity;
        image.tcGen = TcGen::kTexture;
        shader.images[vertexLit ? 0 : 1].push_back(own);
        if (!vertexLit) {
            ShaderStage& lightmap = shader.model.stages[0];
            lightmap.map = StageMap::kLightmap;
            lightmap.rgbGen = RgbGen::kIdentity;
            lightmap.tcGen = TcGen::kLightmap;
            // The image is multiplied by what is already drawn, which is the lightmap under it.
            // Collapse recognises this blend and joins the two stages into one pass.
            image.srcBlend = blend_factor::kDestColor;
            image.dstBlend = blend_factor::kZero;
            image.depthWrite = false;
        }
        result = static_cast<int>(shaders_.size());
        shaders_.push_back(std::move(shader));
    } else if (vertexLit) {
        // The game's implicit shader of a vertex-lit face: its image times the vertex colours.
        LookShader shader;
        shader.model.name = name;
        shader.model.sort = shader_sort::kOpaque;
        shader.model.stageCount = 1;
        ShaderStage& stage = shader.model.stages[0];
        stage.map = StageMap::kImage;
        stage.imageCount = 1;
        stage.rgbGen = RgbGen::kExactVertex;
        stage.tcGen = TcGen::kTexture;
        shader.images[0].push_back(level_.textures[texture]);
        result = static_cast<int>(shaders_.size());
        shaders_.push_back(std::move(shader));
    }
    shaderOfKey_.emplace(key, result);
    return result;
}

// Finds a face's vertices and its face-local indices, either in the patch table or in the level's
// arrays, with this class's own copies of the vertices in both cases. False leaves the outputs
// untouched, so the caller has to skip the face. Ranges are checked here but index values are not;
// PushIndices does that.
bool LevelLook::FaceGeometry(int32_t i, const BspVertex** vertices, int32_t* vertexCount, const uint32_t** indices,
                             int32_t* indexCount) const {
    const BspFace& face = level_.faces[i];
    if (face.type == kFacePatch) {
        const PatchDraw* patch = FindPatchDraw(level_.patchTable, i);
        if (patch == nullptr || patch->vertexCount <= 0) return false;
        // The patch's numbers include the table's own start, which is taken off: base vertex 5000
        // with a first vertex of 4800 gives 200. The 64-bit sums keep bad numbers from wrapping
        // before the range check.
        const int64_t first = int64_t{patch->baseVertex} - level_.patchTable.firstVertex;
        const int64_t firstIndex = int64_t{patch->firstIndex} - level_.patchTable.firstIndex;
        if (first < 0 || first + patch->vertexCount > int64_t(patchVertices_.size()) || firstIndex < 0 ||
            firstIndex + int64_t{patch->triangleCount} * 3 > int64_t(level_.patchTable.indices.size())) {
            return false;
        }
        *vertices = patchVertices_.data() + first;
        *vertexCount = patch->vertexCount;
        *indices = level_.patchTable.indices.data() + firstIndex;
        *indexCount = patch->triangleCount * 3;
        return true;
    }
    if (face.firstVertex < 0 || face.vertexCount <= 0 ||
        int64_t{face.firstVertex} + face.vertexCount > level_.vertexCount)
        return false;
    // Two units make one 32-bit index, so the count is halved before the face's range is held
    // against it.
    const int64_t indexUnits = int64_t{level_.meshIndexUnitCount} / 2;
    if (face.firstMeshIndex < 0 || face.meshIndexCount < 0 ||
        int64_t{face.firstMeshIndex} + face.meshIndexCount > indexUnits)
        return false;
    *vertices = vertexColors_.data() + face.firstVertex;
    *vertexCount = face.vertexCount;
    *indices = reinterpret_cast<const uint32_t*>(level_.meshIndices) + face.firstMeshIndex;
    *indexCount = face.meshIndexCount - face.meshIndexCount % 3;
    return true;
}

// Null means that the stage has nothing to show and gets no pass. The caller chooses the lightmap;
// MakeStaticVertices passes white_ because it asks only whether there is a texture at all.
IDirect3DTexture9* LevelLook::StageTexture(const LookShader& shader, int s, IDirect3DTexture9* lightmap,
                                           double time) const {
    const ShaderStage& stage = shader.model.stages[s];
    if (stage.map == StageMap::kLightmap) return lightmap;
    if (stage.map == StageMap::kWhite) return white_;
    if (stage.map != StageMap::kImage || shader.images[s].empty()) return nullptr;  // a video: no image
    int64_t frame = 0;
    // Four images at 10 a second and a time of 0.75 give 7.5, cut to 7, and 7 % 4 picks image 3.
    // NaN, infinity, negative values and those too large for the integer cast stay at image 0.
    const double frames = time * stage.animFrequency;
    if (shader.images[s].size() > 1 && std::isfinite(frames) && frames > 0.0 && frames < 1e15)
        frame = static_cast<int64_t>(frames) % int64_t(shader.images[s].size());
    return shader.images[s][size_t(frame)];
}

namespace {

using namespace blend_factor;

// Both spellings give source times destination, so either counts.
bool Modulates(const ShaderStage& s) {
    return (s.srcBlend == kZero && s.dstBlend == kSrcColor) || (s.srcBlend == kDestColor && s.dstBlend == kZero);
}
bool Adds(const ShaderStage& s) { return s.srcBlend == kOne && s.dstBlend == kOne; }

bool SameWave(const Waveform& a, const Waveform& b) {
    return a.shape == b.shape && a.base == b.base && a.amplitude == b.amplitude && a.phase == b.phase &&
           a.frequency == b.frequency;
}

// The game draws its first two stages as one multitextured pass where the second only multiplies or
// adds (its CollapseMultitexture): the same states but blending, the same colour generators. The
// pass's blend is then the collapse's: none, filter or add. False where it does not collapse.
bool Collapse(const ShaderStage& a, const ShaderStage& b, DWORD* op, uint8_t* src, uint8_t* dst) {
    // The joined pass has one alpha test and one depth test, so the stages must agree on both.
    if (a.alphaTest != b.alphaTest || a.depthEqual != b.depthEqual) return false;
    if (a.rgbGen != b.rgbGen || a.alphaGen != b.alphaGen) return false;
    if (a.rgbGen == RgbGen::kWave && !SameWave(a.rgbWave, b.rgbWave)) return false;
    if (a.alphaGen == AlphaGen::kWave && !SameWave(a.alphaWave, b.alphaWave)) return false;
    // After an opaque first stage the factors become 0, which SetPassStates reads as no blending;
    // after a multiplying one the product of both textures still multiplies what is on the screen.
    if (Modulates(b) && (!a.Blends() || Modulates(a))) {
        *op = D3DTOP_MODULATE;
        *src = a.Blends() ? kDestColor : 0;
        *dst = a.Blends() ? kZero : 0;
        return true;
    }
    // An add collapse only with identity colours.
    if (Adds(b) && (!a.Blends() || Adds(a)) && a.rgbGen == RgbGen::kIdentity) {
        *op = D3DTOP_ADD;
        *src = a.Blends() ? kOne : 0;
        *dst = a.Blends() ? kOne : 0;
        // The vertex colour scales only the first texture of the pass, so for a sum it has to be
        // white; otherwise the second texture would be added unscaled.
        return true;
    }
    return false;
}

// A stage's texture coordinates at a vertex: its generator, then its modifiers unless a texture
// transform applies them.
void StageCoords(const ShaderStage& stage, const BspVertex& v, const float eye[3], double time, bool transformed,
                 float st[2]) {
    // The face's own texture coordinates stand for every generator not handled below.
    st[0] = v.textureCoord[0];
    st[1] = v.textureCoord[1];
    switch (stage.tcGen) {
        case TcGen::kLightmap:
            st[0] = v.lightmapCoord[0];
            st[1] = v.lightmapCoord[1];
            break;
        case TcGen::kEnvironment: {
            float viewer[3] = {eye[0] - v.position[0], eye[1] - v.position[1], eye[2] - v.position[2]};
            const float length = std::sqrt(Dot(viewer, viewer));
            // An eye exactly on the vertex has no direction; the viewer then stays zero and the
            // coordinates come out as 0.5, 0.5.
            if (length > 0.0f)
                for (float& c : viewer)
                    c /= length;
            // The view direction is mirrored about the normal, and its y and z are mapped from
            // -1..1 to 0..1. With normal and viewer both (0, 0, 1), d is 1 and the result is 0.5,
            // 0.
            const float d = Dot(v.normal, viewer);
            st[0] = 0.5f + (v.normal[1] * 2.0f * d - viewer[1]) * 0.5f;
            st[1] = 0.5f - (v.normal[2] * 2.0f * d - viewer[2]) * 0.5f;
            break;
        }
        case TcGen::kVector:
            st[0] = Dot(v.position, stage.tcGenVectors[0]);
            st[1] = Dot(v.position, stage.tcGenVectors[1]);
            break;
        default: break;
    }
    // Modifiers that the device's texture matrix applies are skipped here, or they would act
    // twice.
    if (!transformed) ApplyTcMods(stage.tcMods, stage.tcModCount, time, v.position, st);
}

// The game's specular alpha: a fixed light, reflected, seen from the eye, to the fourth power.
uint8_t SpecularAlpha(const BspVertex& v, const float eye[3]) {
    const float lightOrigin[3] = {-960.0f, 1980.0f, 96.0f};
    float light[3] = {lightOrigin[0] - v.position[0], lightOrigin[1] - v.position[1], lightOrigin[2] - v.position[2]};
    const float viewer[3] = {eye[0] - v.position[0], eye[1] - v.position[1], eye[2] - v.position[2]};
    const float lightLength = std::sqrt(Dot(light, light));
    const float viewLength = std::sqrt(Dot(viewer, viewer));
    // A vertex at the light or at the eye would mean a division by zero, so it gets no highlight.
    if (!(lightLength > 0.0f) || !(viewLength > 0.0f)) return 0;
    for (float& c : light)
        c /= lightLength;
    const float d = Dot(v.normal, light);
    float reflected[3];
    for (int c = 0; c < 3; ++c)
        reflected[c] = v.normal[c] * 2.0f * d - light[c];
    // The viewer is brought to unit length only here, after the dot product. A cosine of 0.5 gives
    // 0.0625 and an alpha of 15; a reflection turned away from the eye gives 0.
    const float l = Dot(reflected, viewer) / viewLength;
    return ToByte(l > 0.0f ? l * l * l * l : 0.0f);
}

// What is the same at every vertex of a stage's pass.
struct PassColour {
    uint8_t constant[3] = {255, 255, 255};
    uint8_t alpha = 255;
};

// Works out in channel 0 the grey of a wave or of the entity's light, then copies it to the other
// two. Generators not handled here stay at 255, and the vertex ones are filled in later by
// StageVertex.
PassColour ColourOf(const ShaderStage& stage, double time) {
    PassColour c;
    if (stage.rgbGen == RgbGen::kWave) c.constant[0] = ToByte(EvaluateWaveClamped(stage.rgbWave, time));
    // The world is drawn as the game's world entity, whose colour and light are all zeros: entity
    // colours are black, their complements white, and diffuse lighting finds only its zero ambient.
    if (stage.rgbGen == RgbGen::kEntity || stage.rgbGen == RgbGen::kLightingDiffuse) c.constant[0] = 0;
    // The copy has to come before the constant colour, which sets the three channels apart.
    c.constant[1] = c.constant[2] = c.constant[0];
    if (stage.rgbGen == RgbGen::kConst)
        for (int i = 0; i < 3; ++i)
            c.constant[i] = ToByte(stage.constColor[i]);
    if (stage.alphaGen == AlphaGen::kConst) c.alpha = ToByte(stage.constAlpha);
    if (stage.alphaGen == AlphaGen::kWave) c.alpha = ToByte(EvaluateWaveClamped(stage.alphaWave, time));
    if (stage.alphaGen == AlphaGen::kEntity) c.alpha = 0;
    if (stage.alphaGen == AlphaGen::kUnset && stage.rgbGen == RgbGen::kLightingDiffuse) c.alpha = 0;
    return c;
}

// Builds one vertex of one pass. Only the first stage's colour is used, since Collapse joins only
// stages with the same generators; the second stage's coordinates go in the lightmap slot, which
// texture stage 1 reads.
LevelVertex StageVertex(const ShaderStage& stage, const ShaderStage* second, const bool transformed[2],
                        const PassColour& colour, const BspVertex& src, const float eye[3], double time) {
    LevelVertex out = MakeLevelVertex(src);
    uint8_t color[3] = {colour.constant[0], colour.constant[1], colour.constant[2]};
    if (stage.rgbGen == RgbGen::kVertex || stage.rgbGen == RgbGen::kExactVertex) {
        for (int c = 0; c < 3; ++c)
            color[c] = src.color[c];
    } else if (stage.rgbGen == RgbGen::kOneMinusVertex) {
        for (int c = 0; c < 3; ++c)
            color[c] = static_cast<uint8_t>(255 - src.color[c]);
    }
    uint8_t a = colour.alpha;
    if (stage.alphaGen == AlphaGen::kVertex) a = src.color[3];
    if (stage.alphaGen == AlphaGen::kOneMinusVertex) a = static_cast<uint8_t>(255 - src.color[3]);
    if (stage.alphaGen == AlphaGen::kLightingSpecular) a = SpecularAlpha(src, eye);
    if (stage.alphaGen == AlphaGen::kPortal) {
        const float d[3] = {eye[0] - src.position[0], eye[1] - src.position[1], eye[2] - src.position[2]};
        // Alpha grows with distance: 128 units of a range of 256 give 127, and from the full range
        // on it is 255. A range of 0 or less gives 255 and avoids the division.
        a = stage.portalRange > 0.0f ? ToByte(std::sqrt(Dot(d, d)) / stage.portalRange) : 255;
    }
    out.diffuse = Argb(a, color[0], color[1], color[2]);
    StageCoords(stage, src, eye, time, transformed[0], out.textureCoord);
    if (second != nullptr) StageCoords(*second, src, eye, time, transformed[1], out.lightmapCoord);
    return out;
}

// Whether a stage's vertices are the same every frame from every eye: they are then made once.
bool StaticStage(const ShaderStage& stage, bool transformed) {
    // Coordinates that follow the eye, or modifiers applied to each vertex, can change with the
    // frame; modifiers folded into a matrix do not touch the vertices, as the device applies them.
    // Deforms and fog fades are not looked at here, so AddPasses tests them as well.
    if (stage.tcGen == TcGen::kEnvironment || (stage.tcModCount > 0 && !transformed)) return false;
    if (stage.rgbGen == RgbGen::kWave) return false;
    return stage.alphaGen != AlphaGen::kWave && stage.alphaGen != AlphaGen::kLightingSpecular &&
           stage.alphaGen != AlphaGen::kPortal;
}

}  // namespace

// `offset` moves face-local indices to the pass's base vertex. A triangle with an index outside
// the face is dropped whole, so fewer indices than given may be added; AddPasses therefore counts
// triangles from the growth of indices_.
void LevelLook::PushIndices(const uint32_t* faceIndices, int32_t indexCount, int32_t vertexCount, uint32_t offset) {
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        if (faceIndices[t] >= uint32_t(vertexCount) || faceIndices[t + 1] >= uint32_t(vertexCount) ||
            faceIndices[t + 2] >= uint32_t(vertexCount))
            continue;
        for (int j = 0; j < 3; ++j)
            indices_.push_back(faceIndices[t + j] + offset);
    }
}

int32_t LevelLook::StaticVertexOf(int32_t face, int stage) const {
    const size_t at = size_t(face) * kMaxShaderStages + size_t(stage);
    // The answer -1 covers a stage that was not made and also the table emptied after a failed
    // buffer.
    return at < staticVertex_.size() ? staticVertex_[at] : -1;
}

// The vertices of every pass whose colours and coordinates hold still, laid out as the frame meets
// them (by shader and lightmap, then stage, then face), so a frame's pass is one range of them.
void LevelLook::MakeStaticVertices() {
    std::vector<int32_t> faces;
    for (int32_t i = 0; i < level_.faceCount; ++i)
        if (faceShader_[size_t(i)] >= 0) faces.push_back(i);
    // The stable sort keeps the faces of a group in ascending order, as the last comparison in
    // DrawStages does. AddPasses relies on that: offsets from the first visible face are then
    // never negative.
    std::stable_sort(faces.begin(), faces.end(),
                     [&](int32_t a, int32_t b) { return faceOrder_[size_t(a)] < faceOrder_[size_t(b)]; });
    staticVertex_.assign(size_t(level_.faceCount) * kMaxShaderStages, -1);
    std::vector<LevelVertex> out;
    // Only stages that depend on neither the eye nor the time are built here, so zeros do for
    // both.
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    bool full = false;
    for (size_t begin = 0; begin < faces.size() && !full;) {
        size_t end = begin + 1;
        while (end < faces.size() && faceOrder_[size_t(faces[end])] == faceOrder_[size_t(faces[begin])])
            ++end;
        const LookShader& shader = shaders_[size_t(faceShader_[size_t(faces[begin])])];
        const ShaderModel& model = shader.model;
        for (int s = 0; s < model.stageCount && model.deformCount == 0 && !full; ++s) {
            const ShaderStage& stage = model.stages[s];
            if (StageTexture(shader, s, white_, 0.0) == nullptr) continue;
            const ShaderStage* second = nullptr;
            DWORD op = 0;
            uint8_t src = 0;
            uint8_t dst = 0;
            // The stages are joined by the same tests as in AddPasses, so both arrive at the same
            // passes.
            if (s == 0 && model.stageCount > 1 && StageTexture(shader, 1, white_, 0.0) != nullptr &&
                Collapse(stage, model.stages[1], &op, &src, &dst)) {
                second = &model.stages[1];
                // s moves on to the second stage before the position is stored, and AddPasses
                // looks it up under that same number.
                ++s;
            }
            bool transformed[2] = {false, false};
            const ShaderStage* stages[2] = {&stage, second};
            for (int i = 0; i < 2; ++i)
                transformed[i] = stages[i] != nullptr && stages[i]->tcModCount > 0 &&
                                 TcModsAffine(stages[i]->tcMods, stages[i]->tcModCount);
            if (!StaticStage(stage, transformed[0]) || (second != nullptr && !StaticStage(*second, transformed[1])))
                continue;
            const PassColour colour = ColourOf(stage, 0.0);
            for (size_t k = begin; k < end; ++k) {
                const BspVertex* in = nullptr;
                const uint32_t* faceIndices = nullptr;
                int32_t count = 0;
                int32_t indexCount = 0;
                // A face without geometry still gets a position, with no vertices behind it,
                // because AddPasses uses the static buffer only when every visible face of the
                // group has one.
                if (!FaceGeometry(faces[k], &in, &count, &faceIndices, &indexCount)) count = 0;
                // Once the limit is reached the remaining entries stay -1, and the passes they
                // belong to are built each frame instead.
                if (out.size() + size_t(count) > kMaxFrameVertices) {
                    full = true;
                    break;
                }
                staticVertex_[size_t(faces[k]) * kMaxShaderStages + size_t(s)] = static_cast<int32_t>(out.size());
                for (int32_t v = 0; v < count; ++v)
                    out.push_back(StageVertex(stage, second, transformed, colour, in[v], eye, 0.0));
            }
        }
        begin = end;
    }
    // With nothing to store there is no buffer, and AddPasses checks for the buffer before it
    // looks up a position.
    if (out.empty()) return;
    const UINT bytes = static_cast<UINT>(out.size() * kLevelVertexStride);
    void* data = nullptr;
    if (FAILED(level_.device->CreateVertexBuffer(bytes, 0, kLevelVertexFvf, D3DPOOL_DEFAULT, &staticBuffer_, nullptr)))
        staticBuffer_ = nullptr;
    if (staticBuffer_ != nullptr && SUCCEEDED(staticBuffer_->Lock(0, bytes, &data, 0)) && data != nullptr) {
        std::memcpy(data, out.data(), bytes);
        staticBuffer_->Unlock();
        return;
    }
    // On failure the table goes too, so StaticVertexOf answers -1 for every face and all passes
    // are built each frame.
    if (staticBuffer_ != nullptr) staticBuffer_->Release();
    staticBuffer_ = nullptr;
    staticVertex_.clear();
}

// Turns the faces from `begin` up to but not including `end` into one pass for each stage or
// joined pair. They share one shader and lightmap, so the first face speaks for the group, and
// there must be at least one. A pass records its slice of indices_ and a range of either vertices_
// or the static buffer. It also points to its stage and model in shaders_, which must stay in
// place until the passes are drawn.
void LevelLook::AddPasses(const std::vector<int32_t>& faces, size_t begin, size_t end, D3DXVECTOR3 eye, double time) {
    const LookShader& shader = shaders_[size_t(faceShader_[size_t(faces[begin])])];
    const ShaderModel& model = shader.model;
    const BspFace& first = level_.faces[faces[begin]];
    // This is the constructor's test again; the two must agree, since the grouping key took its
    // lightmap by that rule.
    const bool vertexLit = first.type == kFaceMesh || first.lightmap < 0 ||
                           (first.lightmap >= level_.lightmapCount && !level_.extensions.externalLightmaps);
    IDirect3DTexture9* lightmap = vertexLit ? nullptr : level_.LightmapTexture(first.lightmap);
    // White leaves the colours it is multiplied with as they are.
    if (lightmap == nullptr) lightmap = white_;
    const float eyePosition[3] = {eye.x, eye.y, eye.z};

    for (int s = 0; s < model.stageCount; ++s) {
        const ShaderStage& stage = model.stages[s];
        IDirect3DTexture9* texture = StageTexture(shader, s, lightmap, time);
        if (texture == nullptr) continue;
        Pass pass{};
        pass.stage = &stage;
        pass.model = &model;
        pass.texture = texture;
        pass.secondOp = D3DTOP_MODULATE;
        pass.srcBlend = stage.srcBlend;
        pass.dstBlend = stage.dstBlend;
        // Both starts are taken before anything is added, so indices can count from the pass's
        // first vertex and the triangle count is the growth of indices_.
        pass.baseVertex = static_cast<int32_t>(vertices_.size());
        pass.firstIndex = static_cast<int32_t>(indices_.size());
        const ShaderStage* second = nullptr;
        if (s == 0 && model.stageCount > 1) {
            IDirect3DTexture9* next = StageTexture(shader, 1, lightmap, time);
            // Collapse writes the operation and the blend only when it succeeds, so otherwise the
            // stage's own factors from above stand.
            if (next != nullptr && Collapse(stage, model.stages[1], &pass.secondOp, &pass.srcBlend, &pass.dstBlend)) {
                pass.second = next;
                second = &model.stages[1];
                // The second stage is now part of this pass, so the loop must not draw it again.
                ++s;
            }
        }

        // Modifiers that fold into a matrix are the device's texture transform.
        const ShaderStage* stages[2] = {&stage, second};
        for (int i = 0; i < 2; ++i) {
            if (stages[i] == nullptr || stages[i]->tcModCount == 0) continue;
            // Modifiers that do not fold into a matrix are left to StageCoords, which applies them
            // to each vertex.
            if (!TcModsAffine(stages[i]->tcMods, stages[i]->tcModCount)) continue;
            pass.transformed[i] = true;
            pass.transform[i] = TcModsMatrix(stages[i]->tcMods, stages[i]->tcModCount, time);
        }

        const PassColour colour = ColourOf(stage, time);
        // A stage faded by fog changes with the eye, so it is never made once.
        const FogFade fade = fog_ != nullptr ? FogFadeOfShaderStage(model, s) : FogFade::kNone;
        const bool fixed = model.deformCount == 0 && fade == FogFade::kNone &&
                           StaticStage(stage, pass.transformed[0]) &&
                           (second == nullptr || StaticStage(*second, pass.transformed[1]));
        // Made once at load (see MakeStaticVertices): only the indices are the frame's.
        pass.fromStatic = fixed && staticBuffer_ != nullptr;
        // One face without a stored position sends the whole group the per-frame way, as a pass
        // reads a single vertex buffer.
        for (size_t k = begin; k < end && pass.fromStatic; ++k)
            pass.fromStatic = StaticVertexOf(faces[k], s) >= 0;
        if (pass.fromStatic) {
            // Say the group's faces start at 100, 140 and 200 and the last has 30 vertices. With
            // the first and third visible, the base is 100, the third's indices move by 100, and
            // the vertex count is 230 - 100 = 130, which spans the hidden face in between.
            pass.baseVertex = StaticVertexOf(faces[begin], s);
            int32_t last = pass.baseVertex;
            for (size_t k = begin; k < end; ++k) {
                const BspVertex* in = nullptr;
                const uint32_t* faceIndices = nullptr;
                int32_t count = 0;
                int32_t indexCount = 0;
                if (!FaceGeometry(faces[k], &in, &count, &faceIndices, &indexCount)) continue;
                // At the limit the pass keeps the faces already added and is drawn with those.
                if (indices_.size() + size_t(indexCount) > kMaxFrameIndices) break;
                const int32_t at = StaticVertexOf(faces[k], s);
                const uint32_t offset = static_cast<uint32_t>(at - pass.baseVertex);
                PushIndices(faceIndices, indexCount, count, offset);
                last = at + count;
            }
            pass.vertexCount = last - pass.baseVertex;
            pass.triangleCount = (static_cast<int32_t>(indices_.size()) - pass.firstIndex) / 3;
            // A pass with no triangle left, whether hidden by bad geometry or dropped indices, is
            // not drawn.
            if (pass.triangleCount > 0) passes_.push_back(pass);
            continue;
        }

        for (size_t k = begin; k < end; ++k) {
            const BspVertex* in = nullptr;
            const uint32_t* faceIndices = nullptr;
            int32_t count = 0;
            int32_t indexCount = 0;
            if (!FaceGeometry(faces[k], &in, &count, &faceIndices, &indexCount)) continue;
            // This runs again for each stage, and LevelDeform gives back the copy it made for the
            // first.
            if (deform_ != nullptr) DeformFace(faces[k], &in, &count, &faceIndices, &indexCount);
            if (vertices_.size() + size_t(count) > kMaxFrameVertices ||
                indices_.size() + size_t(indexCount) > kMaxFrameIndices)
                break;
            // The offset is taken before the face's vertices are appended: with a base of 500 and
            // 620 vertices so far, index 0 of this face becomes 120.
            const uint32_t offset = static_cast<uint32_t>(vertices_.size()) - static_cast<uint32_t>(pass.baseVertex);
            PushIndices(faceIndices, indexCount, count, offset);
            for (int32_t v = 0; v < count; ++v) {
                LevelVertex out = StageVertex(stage, second, pass.transformed, colour, in[v], eyePosition, time);
                // `in` may point to the deformed copy by now, so the density is taken where the
                // vertex is drawn.
                if (fade != FogFade::kNone) out.diffuse = fog_->Faded(faces[k], fade, in[v].position, out.diffuse);
                vertices_.push_back(out);
            }
        }
        pass.vertexCount = static_cast<int32_t>(vertices_.size()) - pass.baseVertex;
        pass.triangleCount = (static_cast<int32_t>(indices_.size()) - pass.firstIndex) / 3;
        if (pass.triangleCount > 0) passes_.push_back(pass);
    }
}

bool LevelLook::Upload() { return frame_.Upload(level_.device, vertices_, indices_); }

// Belongs before the level's loop. The clamp on sampler 1 stays set for that loop, while the sky
// is drawn with or without the game's light.
void LevelLook::BeforeLevel() {
    if (sky_ != nullptr) DrawSky();
    if (!level_.extensions.gameLight || level_.device == nullptr) return;
    // The game's lightmaps clamp at their edges.
    level_.device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    level_.device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Sets the states in which passes differ, the switched-off ones too, because nothing is reset
// between passes: a blend, depth offset or texture matrix would otherwise carry over into the next
// one.
void LevelLook::SetPassStates(const Pass& pass, DWORD frontCull) {
    IDirect3DDevice9* device = level_.device;
    const ShaderStage& stage = *pass.stage;
    const ShaderModel& model = *pass.model;
    // Factor 0 is no D3DBLEND value; it marks a stage or joined pair that is drawn opaque.
    const bool blends = pass.srcBlend != 0;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, blends ? TRUE : FALSE);
    if (blends) {
        device->SetRenderState(D3DRS_SRCBLEND, pass.srcBlend);
        device->SetRenderState(D3DRS_DESTBLEND, pass.dstBlend);
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, stage.depthWrite ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ZFUNC, stage.depthEqual ? D3DCMP_EQUAL : D3DCMP_LESSEQUAL);
    DWORD cull = frontCull;
    if (model.cull == CullType::kNone) cull = D3DCULL_NONE;
    // Back culling is the opposite of the mode the level uses, so the two turn together if the
    // level's winding is mirrored.
    if (model.cull == CullType::kBack) cull = frontCull == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW;
    device->SetRenderState(D3DRS_CULLMODE, cull);
    const AlphaTestState test = AlphaTestOf(stage.alphaTest);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, stage.alphaTest != AlphaTest::kNone ? TRUE : FALSE);
    if (stage.alphaTest != AlphaTest::kNone) {
        device->SetRenderState(D3DRS_ALPHAREF, test.reference);
        device->SetRenderState(D3DRS_ALPHAFUNC, test.function);
    }
    // The game's glPolygonOffset(-1, -2): two units of a 24-bit depth buffer and one of slope, nearer.
    const float slope = model.polygonOffset ? -1.0f : 0.0f;
    const float bias = model.polygonOffset ? -2.0f / 16777215.0f : 0.0f;
    DWORD bits = 0;
    // Direct3D reads these two states as the bits of a float passed in a DWORD. Converting the
    // numbers instead would lose them: the tiny bias, for one, would become 0.
    std::memcpy(&bits, &slope, sizeof bits);
    device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, bits);
    std::memcpy(&bits, &bias, sizeof bits);
    device->SetRenderState(D3DRS_DEPTHBIAS, bits);

    // The second stage is the next element of the model's array, because only stages 0 and 1 are
    // ever joined.
    const ShaderStage* stages[2] = {pass.stage, pass.second != nullptr ? pass.stage + 1 : nullptr};
    for (DWORD i = 0; i < 2; ++i) {
        // Without a matrix the flags go to 0, and the vertex's coordinates are used as they are.
        device->SetTextureStageState(i, D3DTSS_TEXTURETRANSFORMFLAGS, pass.transformed[i] ? D3DTTFF_COUNT2 : 0);
        if (pass.transformed[i]) {
            // Direct3D's row vector (u, v, 1, 0) times the matrix: the third row is the translation.
            const float* m = pass.transform[i].m;
            D3DMATRIX matrix = {};
            // So u becomes u * m[0] + v * m[2] + m[4], and v becomes u * m[1] + v * m[3] + m[5].
            // With m[4] at 0.25 and no scaling or turning, (0.5, 0.5) goes to (0.75, 0.5).
            matrix._11 = m[0];
            matrix._12 = m[1];
            matrix._21 = m[2];
            matrix._22 = m[3];
            matrix._31 = m[4];
            matrix._32 = m[5];
            matrix._33 = 1.0f;
            matrix._44 = 1.0f;
            device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + i), &matrix);
        }
        if (stages[i] == nullptr) continue;
        // Lightmaps clamp whatever their stage says.
        const bool clamp = stages[i]->clamp || stages[i]->map == StageMap::kLightmap;
        device->SetSamplerState(i, D3DSAMP_ADDRESSU, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        device->SetSamplerState(i, D3DSAMP_ADDRESSV, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
    }
    device->SetTexture(0, pass.texture);
    device->SetTexture(1, pass.second);
    device->SetTextureStageState(1, D3DTSS_COLOROP, pass.second != nullptr ? pass.secondOp : DWORD{D3DTOP_DISABLE});
    // Only the colour operation follows the collapse; alpha is multiplied in an adding pass too.
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, pass.second != nullptr ? D3DTOP_MODULATE : D3DTOP_DISABLE);
}

// The stages must go first: DrawStages readies the fog for this eye through BeginEffects, and the
// fog's equal test compares with the depth the surfaces left. BeginEffects runs even when no stage
// is visible, so faces drawn by the level's own loop still get their fog.
void LevelLook::Draw(D3DXVECTOR3 eye) {
    DrawStages(eye);
    if (fog_ != nullptr) DrawFog();
}

void LevelLook::DrawStages(D3DXVECTOR3 eye) {
    IDirect3DDevice9* device = level_.device;
    if (device == nullptr || faceShader_.empty() || level_.faceVisibility.words == nullptr) return;
    const double time = ShaderTime();
    BeginEffects(eye, time);  // level_effects.cpp

    visible_.clear();
    for (int32_t i = 0; i < level_.faceCount; ++i) {
        if (faceShader_[size_t(i)] < 0) continue;
        if (sky_ != nullptr && sky_->IsSky(faceShader_[size_t(i)])) continue;  // drawn before the level
        // Visibility is one bit a face, 32 to a word: face 70 is bit 6 of word 2.
        if ((level_.faceVisibility.words[i >> 5] & (1u << (i & 31))) == 0) continue;
        visible_.push_back(i);
    }
    if (visible_.empty()) return;
    // The game's order: by sort, then by when each shader (with its lightmap) was first met.
    std::sort(visible_.begin(), visible_.end(), [&](int32_t a, int32_t b) {
        const float sa = shaders_[size_t(faceShader_[size_t(a)])].model.sort;
        const float sb = shaders_[size_t(faceShader_[size_t(b)])].model.sort;
        if (sa != sb) return sa < sb;
        if (faceOrder_[size_t(a)] != faceOrder_[size_t(b)]) return faceOrder_[size_t(a)] < faceOrder_[size_t(b)];
        // This last comparison puts the faces of a group in ascending order, as they lie in the
        // static buffer.
        return a < b;
    });

    vertices_.clear();
    indices_.clear();
    passes_.clear();
    for (size_t begin = 0; begin < visible_.size();) {
        size_t end = begin + 1;
        // Equal order numbers mean the same shader and so the same sort, which keeps each group
        // together in the sorted list.
        while (end < visible_.size() && faceOrder_[size_t(visible_[end])] == faceOrder_[size_t(visible_[begin])])
            ++end;
        AddPasses(visible_, begin, end, eye, time);
        begin = end;
    }
    // These ways out come before the first state change, so there is nothing to put back.
    if (passes_.empty() || !Upload()) return;

    DWORD frontCull = D3DCULL_CW;
    DWORD srcBlend = blend_factor::kOne;
    DWORD dstBlend = blend_factor::kZero;
    // Read before a pass changes them; frontCull is also what SetPassStates works out each pass's
    // culling from.
    device->GetRenderState(D3DRS_CULLMODE, &frontCull);
    device->GetRenderState(D3DRS_SRCBLEND, &srcBlend);
    device->GetRenderState(D3DRS_DESTBLEND, &dstBlend);

    device->SetFVF(kLevelVertexFvf);
    // With only static passes there may be no per-frame vertex buffer at all, so the first pass
    // decides what is bound.
    IDirect3DVertexBuffer9* stream = passes_.front().fromStatic ? staticBuffer_ : frame_.Vertices();
    device->SetStreamSource(0, stream, 0, kLevelVertexStride);
    // Indices come from the frame's buffer for static passes too, since the visible faces change
    // from frame to frame.
    device->SetIndices(frame_.Indices());
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Texture stage 1 reads the second coordinate set, where StageVertex put the joined stage's
    // coordinates.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    for (const Pass& pass : passes_) {
        SetPassStates(pass, frontCull);
        IDirect3DVertexBuffer9* source = pass.fromStatic ? staticBuffer_ : frame_.Vertices();
        // The stream is bound again only when the passes switch between the two buffers.
        if (source != stream) {
            stream = source;
            device->SetStreamSource(0, stream, 0, kLevelVertexStride);
        }
        // The device adds the base vertex to each index, which is why AddPasses pushed them
        // relative to it.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, pass.baseVertex, 0, pass.vertexCount,
                                     static_cast<UINT>(pass.firstIndex), static_cast<UINT>(pass.triangleCount));
    }

    // Back to the states the level's loop and the overlay expect.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, srcBlend);
    device->SetRenderState(D3DRS_DESTBLEND, dstBlend);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_CULLMODE, frontCull);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // With the game's light the lightmap sampler goes back to the clamp that BeforeLevel set, not
    // to wrapping.
    const DWORD lightmapAddress = level_.extensions.gameLight ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, lightmapAddress);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, lightmapAddress);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTexture(0, nullptr);
    // The level's own buffers are bound again, or drawing that counts on them would read this
    // frame's vertices and indices.
    device->SetStreamSource(0, level_.vertexBuffer, 0, kLevelVertexStride);
    device->SetIndices(level_.indexBuffer);
}
