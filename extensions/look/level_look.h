// The game's look of a level (with --shaders): each face whose texture names a shader is drawn from
// the shader's stages, one pass a stage, in the game's order of sorts; faces the game lights by
// vertex are drawn with their vertex colours. The level's own loop still draws every lightmapped face
// with no script, as the game's implicit shader would: its image times its lightmap.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bsp/bsp_records.h"
#include "bsp/level_vertex.h"
#include "extensions/look/frame_geometry.h"
#include "extensions/look/shader_model.h"
#include "platform/d3dx9_api.h"

class BspLevel;
class LevelSky;
class LevelDeform;
class LevelFog;

// One shader as a level draws it: its model (or the game's default shader) and its images.
struct LookShader {
    ShaderModel model;
    // Per stage, its images loaded (animMap frames in order); null for $lightmap and $whiteimage.
    std::vector<IDirect3DTexture9*> images[kMaxShaderStages];
};

class LevelLook {
public:
    // Reads the scripts of the level's textures and loads their images; lines about shaders the game
    // gives up on go to the data messages. Needs the level's textures and lightmaps made.
    explicit LevelLook(BspLevel& level);
    ~LevelLook();
    LevelLook(const LevelLook&) = delete;
    LevelLook& operator=(const LevelLook&) = delete;

    // Whether the look draws this face (the level's loop then leaves it).
    bool Draws(int32_t face) const { return face >= 0 && size_t(face) < faceShader_.size() && faceShader_[face] >= 0; }

    // Before the level's loop: lightmaps sampled as the game samples them, with the game's light.
    void BeforeLevel();
    // After it: the look's faces among those the loop marked visible, from the eye at `eye`.
    void Draw(D3DXVECTOR3 eye);

    double ShaderTime() const;
    int ShaderCount() const { return static_cast<int>(shaders_.size()); }

private:
    // One draw: a stage, or two the game collapses into one multitextured pass.
    struct Pass {
        const ShaderStage* stage;
        const ShaderModel* model;
        IDirect3DTexture9* texture;
        IDirect3DTexture9* second;  // the collapsed stage's texture, or null
        DWORD secondOp;             // D3DTOP_MODULATE or D3DTOP_ADD
        uint8_t srcBlend;           // the pass's blend (the collapse's, or the stage's)
        uint8_t dstBlend;
        bool transformed[2];  // per texture stage: its tcMods as a texture transform
        bool fromStatic;      // its vertices in the buffer made at load, not this frame's
        TexMatrix transform[2];
        int32_t baseVertex;
        int32_t vertexCount;
        int32_t firstIndex;
        int32_t triangleCount;
    };

    int ShaderFor(int32_t texture, bool vertexLit);
    IDirect3DTexture9* GameImplicitImage(int32_t texture, const std::string& name);
    IDirect3DTexture9* LoadImage(const std::string& name);
    void MakeFixedTextures();
    // The face's vertices and indices as the level's buffers hold them.
    bool FaceGeometry(int32_t face, const BspVertex** vertices, int32_t* vertexCount, const uint32_t** indices,
                      int32_t* indexCount) const;
    void AddPasses(const std::vector<int32_t>& faces, size_t begin, size_t end, D3DXVECTOR3 eye, double time);
    IDirect3DTexture9* StageTexture(const LookShader& shader, int stage, IDirect3DTexture9* lightmap,
                                    double time) const;
    void SetPassStates(const Pass& pass, DWORD frontCull);
    void MakeStaticVertices();
    int32_t StaticVertexOf(int32_t face, int stage) const;
    void PushIndices(const uint32_t* faceIndices, int32_t indexCount, int32_t vertexCount, uint32_t offset);
    bool Upload();
    void DrawSky();  // level_effects.cpp
    void DeformFace(int32_t face, const BspVertex** vertices, int32_t* vertexCount, const uint32_t** indices,
                    int32_t* indexCount);  // level_effects.cpp
    void MakeFog();                        // level_effects.cpp
    void BeginEffects(D3DXVECTOR3 eye, double time);
    void DrawFog();
    void DrawStages(D3DXVECTOR3 eye);

    BspLevel& level_;
    std::chrono::steady_clock::time_point opened_;
    std::vector<LookShader> shaders_;
    std::unordered_map<int64_t, int> shaderOfKey_;                // texture * 2 + vertex-lit
    std::unordered_map<std::string, IDirect3DTexture9*> images_;  // by folded name; null: missing
    std::vector<int32_t> faceShader_;       // per face: index into shaders_, or -1 for the level's loop
    std::vector<int32_t> faceOrder_;        // per face: the order its shader and lightmap were first met
    std::vector<BspVertex> vertexColors_;   // the file's vertices, colours in the game's light
    std::vector<BspVertex> patchVertices_;  // the tessellated patches' likewise
    IDirect3DTexture9* white_ = nullptr;
    IDirect3DTexture9* defaultImage_ = nullptr;
    int defaultShader_ = -1;
    // The passes whose vertices hold still, made once: per face and stage, where its vertices start
    // in staticBuffer_ (-1: made each frame).
    std::vector<int32_t> staticVertex_;
    IDirect3DVertexBuffer9* staticBuffer_ = nullptr;
    std::unique_ptr<LevelSky> sky_;        // null with BSPVIEW_LOOK_PLAIN=1
    std::unique_ptr<LevelDeform> deform_;  // likewise
    std::unique_ptr<LevelFog> fog_;        // likewise; null in a level without fog

    // Per frame.
    std::vector<LevelVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Pass> passes_;
    std::vector<int32_t> visible_;
    FrameGeometry frame_;  // vertices_ and indices_ on the device
};
