// A loaded level written out as glTF 2.0 (.glb, or .gltf with its files beside it), for modelling
// tools and engines: its drawn surfaces as meshes, one per texture and lightmap, their images as the
// materials' base colour textures and the lightmaps, packed into atlas pages, as occlusion textures
// on the second coordinate set.
#pragma once

#include <cstdint>
#include <string>

class BspLevel;
namespace tinygltf {
class Model;
}

struct ExportRequest {
    std::string path;          // ends in .glb (one binary file) or .gltf (JSON, with .bin and images beside it)
    float scale = 1.0f;        // level units per glTF unit is 1 / scale
    bool visibleOnly = false;  // only the faces the last drawn frame admitted
};

// glTF is right-handed with Y up and counter-clockwise fronts; the level is Z up with clockwise
// fronts. A position (x, y, z) is written (x, z, -y) times the scale, a normal the same way turned
// and kept unit length, and a triangle (a, b, c) as (a, c, b).
void ExportPosition(const float in[3], float scale, float out[3]);
void ExportNormal(const float in[3], float out[3]);

// Bounds on what one export holds, well above what the level compiler's own limits allow (about
// 175,000 triangles), since faces may share one run of indices.
const int kMaxExportTriangles = 1 << 21;
const int kMaxExportVertices = 1 << 21;

// The level as a glTF model; image bytes go into the buffer for .glb, into files named by their uri
// (kept in Image::image) for .gltf. `stem` names the buffer and image files of a .gltf. Returns the
// number of faces left out past the bounds.
int BuildExportModel(const BspLevel& level, const ExportRequest& request, const std::string& stem,
                     tinygltf::Model* model);

// Writes the export; each file is written whole or not at all, the .gltf itself last. False with
// the reason in error. Faces left out past the bounds are counted in one line on stderr.
bool ExportLevel(const BspLevel& level, const ExportRequest& request, std::string& error);

// The refusal ExportLevel would give for the path before any work is done (a folder, FIFO or link
// at it, an unwritable folder); empty when it may be written.
std::string ExportPathProblem(const std::string& path);
