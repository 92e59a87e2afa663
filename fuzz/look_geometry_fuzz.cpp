// libFuzzer target: any bytes as the numbers a level and its scripts hand to the sky, deform and fog
// computations: a face's vertices and indices, three deforms, a view, sky triangles, a cloud height,
// a fog. A crash or a sanitizer report (a float cast past its range among them) is a finding; so is
// an autosprite index outside its vertices, a sky mesh index outside its mesh, or a density
// outside 0..1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extensions/look/deform_vertices.h"
#include "extensions/look/fog_density.h"
#include "extensions/look/sky_clouds.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "look_geometry_fuzz: %s\n", what);
    std::abort();
}

// The input read as numbers; past its end every number is 0.
class Numbers {
public:
    Numbers(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    float Float() {
        float f = 0.0f;
        if (at_ + sizeof f <= size_) std::memcpy(&f, data_ + at_, sizeof f);
        at_ += sizeof f;
        return f;
    }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : (at_++, 0); }
    D3DXVECTOR3 Vector() {
        const float x = Float(), y = Float();
        return D3DXVECTOR3(x, y, Float());
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Deforms(Numbers& in) {
    DeformMesh mesh;
    const int vertexCount = in.Byte() % 13;
    for (int i = 0; i < vertexCount; ++i) {
        BspVertex v{};
        for (float& p : v.position)
            p = in.Float();
        for (float& n : v.normal)
            n = in.Float();
        v.textureCoord[0] = in.Float();
        mesh.vertices.push_back(v);
    }
    const int indexCount = in.Byte() % 20;
    for (int i = 0; i < indexCount; ++i)
        mesh.indices.push_back(in.Byte() % 16);
    Deform deforms[kMaxDeforms];
    bool sprites = false;
    for (Deform& d : deforms) {
        d.type = static_cast<DeformType>(in.Byte() % 6);
        sprites = sprites || d.type == DeformType::kAutosprite;
        d.wave.shape = static_cast<WaveShape>(in.Byte() % 6);
        d.wave.base = in.Float();
        d.wave.amplitude = in.Float();
        d.wave.phase = in.Float();
        d.wave.frequency = in.Float();
        d.spread = DeformSpread(in.Float());
        d.bulgeWidth = in.Float();
        d.bulgeHeight = in.Float();
        d.bulgeSpeed = in.Float();
        for (float& m : d.move)
            m = in.Float();
    }
    DeformView view;
    view.time = in.Float();
    view.forward = in.Vector();
    view.left = in.Vector();
    view.mirrored = (in.Byte() & 1) != 0;
    ApplyDeforms(deforms, kMaxDeforms, view, mesh);
    if (sprites && vertexCount >= 4) {
        for (uint32_t index : mesh.indices) {
            if (index >= mesh.vertices.size()) Finding("an autosprite index outside its vertices");
        }
    }
}

void Sky(Numbers& in) {
    SkyCoverage coverage;
    const D3DXVECTOR3 eye = in.Vector();
    for (int t = 0; t < 4; ++t) {
        const D3DXVECTOR3 a = in.Vector(), b = in.Vector();
        coverage.AddTriangle(eye, a, b, in.Vector());
    }
    const CloudTexCoords clouds(in.Float());
    SkyFrame frame;
    BuildSkyFrame(coverage, true, &clouds, in.Float(), frame);
    for (const SkyMesh& mesh : frame.box) {
        for (uint32_t index : mesh.indices) {
            if (index >= mesh.vertices.size()) Finding("a sky box index outside its mesh");
        }
    }
    for (uint32_t index : frame.clouds.indices) {
        if (index >= frame.clouds.vertices.size()) Finding("a cloud index outside its mesh");
    }
}

void Fog(Numbers& in) {
    FogVolume volume;
    volume.usable = true;
    volume.hasSurface = (in.Byte() & 1) != 0;
    for (float& c : volume.surface)
        c = in.Float();
    FogParms parms;
    parms.distanceToOpaque = in.Float();
    const D3DXVECTOR3 eye = in.Vector();
    const FogSetup setup = MakeFogSetup(volume, parms, eye, in.Vector());
    for (int k = 0; k < 3; ++k) {
        const float density = FogDensity(setup, in.Vector());
        if (!(density >= 0.0f && density <= 1.0f)) Finding("a density outside 0..1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Numbers in(data, size);
    Deforms(in);
    Sky(in);
    Fog(in);
    return 0;
}
