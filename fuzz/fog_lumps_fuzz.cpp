// libFuzzer target: any bytes as a level file, its fog lumps read as --shaders reads them, each usable
// fog's density taken from a few views, each face's fog number looked up. A crash or a sanitizer
// report is a finding; so is an unbounded count of fogs or lines, a usable fog whose box or surface
// is not finite, a density outside 0..1, or a face given a fog that cannot be used.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bsp/bsp_records.h"
#include "extensions/look/fog_density.h"
#include "extensions/look/fog_lumps.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "fog_lumps_fuzz: %s\n", what);
    std::abort();
}

void CheckVolume(const FogVolume& volume) {
    if (!volume.usable) return;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(volume.mins[k]) || !std::isfinite(volume.maxs[k]))
            Finding("a usable fog's box is not finite");
    }
    for (float c : volume.surface) {
        if (!std::isfinite(c)) Finding("a usable fog's surface is not finite");
    }
    FogParms parms;
    parms.distanceToOpaque = volume.mins[0];  // any number, as a script may give
    const D3DXVECTOR3 eyes[2] = {D3DXVECTOR3(volume.mins[0], volume.mins[1], volume.mins[2]),
                                 D3DXVECTOR3(volume.maxs[0] + 10, volume.maxs[1], volume.maxs[2] + 10)};
    for (const D3DXVECTOR3& eye : eyes) {
        const FogSetup setup = MakeFogSetup(volume, parms, eye, D3DXVECTOR3(0, 0.6f, -0.8f));
        for (const D3DXVECTOR3& p :
             {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(volume.maxs[0], volume.mins[1], volume.maxs[2])}) {
            const float density = FogDensity(setup, p);
            if (!(density >= 0.0f && density <= 1.0f)) Finding("a density outside 0..1");
        }
    }
}

void CheckFaces(const uint8_t* data, size_t size, const FogLumps& lumps) {
    BspHeader header;
    std::memcpy(&header, data, sizeof header);
    const BspLump& faces = header.lumps[kLumpFaces];
    if (faces.offset < 0 || faces.length < 0 || int64_t{faces.offset} + faces.length > static_cast<int64_t>(size))
        return;
    const int32_t count = faces.length / static_cast<int32_t>(sizeof(BspFace));
    for (int32_t f = 0; f < count && f < 4096; ++f) {
        BspFace face;
        std::memcpy(&face, data + faces.offset + static_cast<size_t>(f) * sizeof face, sizeof face);
        int fog = -1;
        const FaceFog result = FogOfFace(face.effect, lumps, &fog);
        if (result == FaceFog::kFogged && (fog < 0 || static_cast<size_t>(fog) >= lumps.fogs.size() ||
                                           !lumps.fogs[static_cast<size_t>(fog)].usable)) {
            Finding("a face was given a fog that cannot be used");
        }
        if ((result == FaceFog::kPastLump || result == FaceFog::kUnusable) &&
            FaceFogLine(f, face.effect, result, lumps).empty()) {
            Finding("an unusable fog number without its line");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FogLumps lumps = ReadFogLumps(data, size);
    if (lumps.fogs.size() > static_cast<size_t>(kMaxFogs)) Finding("more fogs than the game takes");
    if (lumps.lines.size() > 17) Finding("more lines than the cap");
    for (const FogVolume& volume : lumps.fogs)
        CheckVolume(volume);
    if (size >= sizeof(BspHeader)) CheckFaces(data, size, lumps);
    return 0;
}
