/*
 * Turns a loaded level into a glTF model and writes it as one .glb, or as a .gltf with its buffer
 * and images beside it. The path is checked first, then the model is built whole in memory, and
 * only then are the targets replaced. Building selects faces, places their lightmaps in an atlas,
 * gathers triangles by texture and lightmap, encodes the images on several threads and finally
 * fills the shared buffer with meshes. The atlas must be laid out before any vertex is made, since
 * lightmap coordinates are rewritten to it.
 */
#include "tools/bsprender/gltf_export.h"

#include <stdlib.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bsp/bsp_level.h"
#include "platform/linux/atomic_output.h"
#include "tools/bsprender/export_images.h"
#include "tools/bsprender/lightmap_atlas.h"

namespace {

const int kArrayBuffer = 34962;         // GL_ARRAY_BUFFER
const int kElementArrayBuffer = 34963;  // GL_ELEMENT_ARRAY_BUFFER
const int kLinear = 9729;
const int kLinearMipmapLinear = 9987;
const int kRepeat = 10497;
const int kClampToEdge = 33071;

// NaN and infinities become 0. Position bounds are written as JSON numbers, which can express
// neither.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// One vertex as the export writes it.
struct ExportVertex {
    // Ten floats, 40 bytes with no padding. The structs are copied raw into the buffer, and the
    // stride and offsets are taken from this type, so fields may move but must stay 32-bit floats.
    float position[3];
    float normal[3];
    float textureCoord[2];
    float lightmapCoord[2];
};

// The faces of one texture and one lightmap, gathered into one mesh.
struct Group {
    std::vector<ExportVertex> vertices;
    // Counted from the start of this group's vertices, not the level's, in counter-clockwise order
    // for glTF.
    std::vector<uint32_t> indices;
};

// Where each lightmap the export uses lies in the atlas.
struct LightmapPlaces {
    // The slot indexes both images and layout.placements, so the two must keep the same order.
    std::map<int32_t, size_t> slotOf;  // lightmap index -> slot
    std::vector<LightmapImage> images;
    AtlasLayout layout;

    // Null for a face without a lightmap, one whose texels could not be had, or one the layout
    // gave no page; *image is then left untouched. The results point into this object, which must
    // not change while they are in use.
    const AtlasPlacement* Find(int32_t lightmap, const LightmapImage** image) const {
        auto found = slotOf.find(lightmap);
        if (found == slotOf.end()) return nullptr;
        const AtlasPlacement& place = layout.placements[found->second];
        if (place.page < 0) return nullptr;
        *image = &images[found->second];
        return &place;
    }
};

// Decides which faces take part. AppendFace relies on it: a patch let through here has a draw
// entry with vertices and triangles, so it is looked up there without a null test.
bool IsExported(const BspLevel& level, int32_t face, bool visibleOnly) {
    const BspFace& record = level.faces[face];
    if (record.type == 2) {
        const PatchDraw* patch = FindPatchDraw(level.patchTable, face);
        if (patch == nullptr || patch->vertexCount <= 0 || patch->triangleCount <= 0) return false;
    } else if (record.type != 1 && record.type != 3) {
        return false;
    }
    if (!visibleOnly) return true;
    const FaceVisibility& seen = level.faceVisibility;
    // Face 70 is bit 6 of word 2. With no visibility set, or past its last word, a face counts as
    // unseen.
    return seen.words != nullptr && (face >> 5) < seen.wordCount && (seen.words[face >> 5] & (1u << (face & 31))) != 0;
}

// The lightmap's texels as the level draws them: the lump's were brightened in place when the level
// was loaded, and those read from beside the level are read back from their textures, brightened
// likewise. False when the face is drawn without one.
bool LightmapTexels(const BspLevel& level, int32_t index, LightmapImage* image) {
    IDirect3DTexture9* texture = level.LightmapTexture(index);
    // Tested for lump lightmaps too: the lump's bytes exist even where the level made no texture
    // and draws the face without one.
    if (texture == nullptr) return false;
    // Indices below lightmapCount belong to the lump, those from there on to files beside the
    // level. PlaceLightmaps passes none below 0.
    if (index < level.lightmapCount) {
        image->width = kLightmapSize;
        image->height = kLightmapSize;
        image->rgba.resize(static_cast<size_t>(kLightmapSize) * kLightmapSize * 4);
        const uint8_t* rgb = level.lightmapData + static_cast<size_t>(index) * kLightmapBytes;
        for (int t = 0; t < kLightmapSize * kLightmapSize; ++t) {
            // The lump holds three bytes a texel; the fourth is filled in as opaque.
            std::memcpy(&image->rgba[static_cast<size_t>(t) * 4], rgb + t * 3, 3);
            image->rgba[static_cast<size_t>(t) * 4 + 3] = 255;
        }
        return true;
    }
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    // The lock is the last condition, so none of the earlier refusals can leave the texture
    // locked.
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0 ||
        (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        return false;
    }
    // A row must hold its texels at 4 bytes each; a negative pitch fails the test as well.
    const bool readable = locked.pBits != nullptr && locked.Pitch >= static_cast<INT>(desc.Width * 4);
    if (readable) {
        image->width = static_cast<int>(desc.Width);
        image->height = static_cast<int>(desc.Height);
        image->rgba.resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are stepped by the pitch, which may be wider than the texels, while the output
            // is packed tightly.
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            uint8_t* out = &image->rgba[static_cast<size_t>(y) * desc.Width * 4];
            for (UINT x = 0; x < desc.Width; ++x) {
                // X8R8G8B8 (or A8R8G8B8): blue, green, red, then a byte the lightmap does not use.
                out[x * 4 + 0] = row[x * 4 + 2];
                out[x * 4 + 1] = row[x * 4 + 1];
                out[x * 4 + 2] = row[x * 4 + 0];
                out[x * 4 + 3] = 255;
            }
        }
    }
    // Reached whether or not the texels were readable, so each successful lock is released.
    texture->UnlockRect(0);
    return readable;
}

// Images, sizes and slots grow in step, so the placement at a slot belongs to the image at that
// slot. Lightmaps shared by several faces are taken once.
LightmapPlaces PlaceLightmaps(const BspLevel& level, const std::vector<int32_t>& faces) {
    LightmapPlaces places;
    std::vector<AtlasSize> sizes;
    for (int32_t face : faces) {
        const int32_t index = level.faces[face].lightmap;
        if (index < 0 || places.slotOf.count(index) != 0) continue;
        LightmapImage image;
        // No slot is recorded, so Find answers null and the faces are exported without a lightmap.
        if (!LightmapTexels(level, index, &image)) continue;
        places.slotOf[index] = places.images.size();
        sizes.push_back(AtlasSize{image.width, image.height});
        places.images.push_back(std::move(image));
    }
    places.layout = PackAtlas(sizes);
    return places;
}

// Place and lightmap come as a pair from LightmapPlaces::Find: both set, or place null and
// lightmap unused.
ExportVertex MakeVertex(const BspVertex& in, float scale, const AtlasPlacement* place, const LightmapImage* lightmap,
                        const AtlasLayout& layout) {
    ExportVertex out;
    float position[3] = {Finite(in.position[0]), Finite(in.position[1]), Finite(in.position[2])};
    ExportPosition(position, scale, out.position);
    // Finite inputs can still overflow when multiplied by the scale, so the result is checked
    // again.
    for (float& value : out.position)
        value = Finite(value);
    ExportNormal(in.normal, out.normal);
    out.textureCoord[0] = Finite(in.textureCoord[0]);
    out.textureCoord[1] = Finite(in.textureCoord[1]);
    const float lightmapCoord[2] = {Finite(in.lightmapCoord[0]), Finite(in.lightmapCoord[1])};
    // Coordinates over one lightmap are moved to its rectangle on the page. Without a place they
    // pass through unchanged, and the material then has no texture that reads them.
    if (place != nullptr) {
        const size_t page = static_cast<size_t>(place->page);
        AtlasCoordinate(*place, lightmap->width, lightmap->height, layout.pageWidths[page], layout.pageHeights[page],
                        lightmapCoord, out.lightmapCoord);
    } else {
        out.lightmapCoord[0] = lightmapCoord[0];
        out.lightmapCoord[1] = lightmapCoord[1];
    }
    return out;
}

// Appends a face's triangles to its group. Each index is counted from `vertices`; only the
// vertices the triangles name are written, each once. A face may name a far larger vertex range
// than its indices use, and many faces the same one: the map from its vertices to the written ones
// is then kept by index rather than as an array of the whole range.
void AppendTriangles(Group& group, const BspVertex* vertices, int32_t vertexCount, const uint32_t* indices,
                     size_t indexCount, float scale, const AtlasPlacement* place, const LightmapImage* lightmap,
                     const AtlasLayout& layout) {
    // 6 indices into 4 vertices use the array; 6 indices into a range of 10000 use the hash map,
    // so the cost follows the triangles rather than the range.
    const bool dense = static_cast<size_t>(vertexCount) <= std::max<size_t>(64, indexCount);
    // 64 bits wide so that -1 can mean "not written yet" beside any 32-bit vertex number.
    std::vector<int64_t> written(dense ? static_cast<size_t>(vertexCount) : 0, -1);
    std::unordered_map<uint32_t, uint32_t> writtenSparse;
    auto Vertex = [&](uint32_t index) {
        // Taken before the push, this is the number the new vertex will have in the group.
        const uint32_t next = static_cast<uint32_t>(group.vertices.size());
        if (dense) {
            if (written[index] >= 0) return static_cast<uint32_t>(written[index]);
            written[index] = next;
        } else if (!writtenSparse.emplace(index, next).second) {
            // emplace leaves an existing entry alone, so this is the number given when the vertex
            // was first written.
            return writtenSparse[index];
        }
        group.vertices.push_back(MakeVertex(vertices[index], scale, place, lightmap, layout));
        return next;
    };
    // One or two indices left over at the end make no triangle and are ignored.
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        // All three are checked before Vertex is called: a bad triangle leaves no stray vertices
        // behind, and the array is never indexed past its end.
        if (indices[t] >= static_cast<uint32_t>(vertexCount) || indices[t + 1] >= static_cast<uint32_t>(vertexCount) ||
            indices[t + 2] >= static_cast<uint32_t>(vertexCount)) {
            continue;
        }
        const uint32_t a = Vertex(indices[t]);
        const uint32_t b = Vertex(indices[t + 1]);
        const uint32_t c = Vertex(indices[t + 2]);
        // The last two corners are swapped to reverse the winding. ExportPosition is a pure turn
        // for a positive scale and keeps the winding, while glTF takes counter-clockwise triangles
        // as facing the viewer.
        group.indices.insert(group.indices.end(), {a, c, b});
    }
}

void AppendFace(const BspLevel& level, int32_t face, Group& group, float scale, const LightmapPlaces& places) {
    const BspFace& record = level.faces[face];
    const LightmapImage* lightmap = nullptr;
    const AtlasPlacement* place = places.Find(record.lightmap, &lightmap);
    if (record.type == 2) {
        const PatchTable& table = level.patchTable;
        const PatchDraw& patch = *FindPatchDraw(table, face);
        // The patch counts its vertices and indices from the start of larger buffers; taking off
        // the table's own first values gives positions in the table's vectors.
        const size_t firstVertex = static_cast<size_t>(patch.baseVertex - table.firstVertex);
        const size_t firstIndex = static_cast<size_t>(patch.firstIndex - table.firstIndex);
        const size_t indexCount = static_cast<size_t>(patch.triangleCount) * 3;
        // A patch reaching past the table adds nothing. Its group may stay empty, which is why
        // BuildExportModel passes over groups without indices.
        if (firstVertex + static_cast<size_t>(patch.vertexCount) > table.vertices.size() ||
            firstIndex + indexCount > table.indices.size()) {
            return;
        }
        AppendTriangles(group, table.vertices.data() + firstVertex, patch.vertexCount,
                        table.indices.data() + firstIndex, indexCount, scale, place, lightmap, places.layout);
        return;
    }
    // meshIndices is addressed in bytes, four to an index, so the run is copied into real 32-bit
    // words instead of being read in place through a cast.
    std::vector<uint32_t> indices(static_cast<size_t>(record.meshIndexCount));
    if (!indices.empty()) {
        std::memcpy(indices.data(), level.meshIndices + static_cast<size_t>(record.firstMeshIndex) * 4,
                    indices.size() * 4);
    }
    // These indices count from the face's first vertex, which therefore becomes the base pointer.
    AppendTriangles(group, level.vertices + record.firstVertex, record.vertexCount, indices.data(), indices.size(),
                    scale, place, lightmap, places.layout);
}

// The model's one buffer, each piece aligned to 4 bytes.
class BufferWriter {
public:
    // Keeps only the pointer: the model must outlive the writer, and its buffer 0 must exist
    // before the first View.
    explicit BufferWriter(tinygltf::Model* model) : model_(model) {}

    // Appends the bytes and returns the new view's index. The buffer may move as it grows, so
    // positions are kept as offsets and not as pointers.
    int View(const void* data, size_t bytes, int target) {
        std::vector<unsigned char>& buffer = model_->buffers[0].data;
        // A buffer of 10 bytes is padded to 12 and the view starts there; glTF wants float and
        // 32-bit index data on 4-byte boundaries.
        while (buffer.size() % 4 != 0)
            buffer.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.size();
        view.byteLength = bytes;
        view.target = target;
        const unsigned char* from = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), from, from + bytes);
        model_->bufferViews.push_back(std::move(view));
        return static_cast<int>(model_->bufferViews.size()) - 1;
    }

    // Vertex attributes stay interleaved as ExportVertex lays them out; accessors point into them.
    int Accessor(int view, size_t offset, size_t count, int type, int componentType) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        // Counted from the start of the view, not of the buffer.
        accessor.byteOffset = offset;
        accessor.count = count;
        accessor.type = type;
        accessor.componentType = componentType;
        model_->accessors.push_back(std::move(accessor));
        return static_cast<int>(model_->accessors.size()) - 1;
    }

private:
    tinygltf::Model* model_;
};

std::string Stem(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    // "maps/a.b.gltf" gives "a.b"; a name whose only dot comes first, such as ".gltf", is kept
    // whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Only the text is lowered, and only its ASCII letters, so the tail must be given in lower case:
// "A.GLB" ends with ".glb".
bool EndsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// Letters, digits and '-' kept, everything else '_': a name for a file beside the .gltf that its
// uri can give as it is.
std::string PlainFileName(std::string name) {
    // Works byte by byte, so "my map.v2" becomes "my_map_v2" and a two-byte UTF-8 letter becomes
    // two underscores. Different names can come out alike.
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain) c = '_';
    }
    return name;
}

// A file name for an image beside a .gltf: the stem, its number and its name.
std::string ImageFileName(const std::string& stem, const std::string& name, const std::string& mimeType, size_t index) {
    // The number keeps apart names that become alike: stem "lvl", name "a/b" and number 3 give
    // "lvl_3_a_b.png". The extension is added afterwards, or its dot would be replaced too.
    return PlainFileName(stem + "_" + std::to_string(index) + "_" + name) +
           (mimeType == "image/jpeg" ? ".jpg" : ".png");
}

// The texture record's name without the extension the load gave it. JSON strings must be UTF-8: a
// byte outside printable ASCII (a malformed level's) becomes '?'.
std::string TextureName(const BspLevel& level, int32_t record) {
    const char* field = level.textureRecords[record].name;
    // A name that fills its whole field has no terminator, and then the field's size is the
    // length.
    const void* end = std::memchr(field, '\0', sizeof level.textureRecords[record].name);
    std::string name(field,
                     end != nullptr ? static_cast<const char*>(end) - field : sizeof level.textureRecords[0].name);
    if (EndsWith(name, ".jpg") || EndsWith(name, ".tga")) name.resize(name.size() - 4);
    for (char& c : name) {
        // char may be signed, so without the cast bytes from 0x80 up would compare as negative.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return name;
}

// Writes image bytes kept in Image::image to the folder tinygltf writes the .gltf in.
bool WriteImageFile(const std::string* folder, const std::string* fileName, const tinygltf::Image* image, bool,
                    std::string* uri, void*) {
    std::ofstream file(*folder + "/" + *fileName, std::ios::binary | std::ios::trunc);
    // Image::image holds a finished JPEG or PNG file here, not pixels, so it is written as it
    // stands.
    file.write(reinterpret_cast<const char*>(image->image.data()), static_cast<std::streamsize>(image->image.size()));
    // Closed before the state is read, so an error while flushing the last bytes counts as a
    // failure.
    file.close();
    *uri = *fileName;
    return file.good();
}

// Declared ahead for ExportLevel; the definition is in the second unnamed namespace below, which
// is the same one within this source.
bool WriteExport(const BspLevel& level, const ExportRequest& request, std::string& error);

// job(0) .. job(count - 1) on the machine's cores; a job that throws counts as done, its result unset.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& job) {
    // hardware_concurrency may answer 0, hence at least 1; more threads than jobs would have
    // nothing to do.
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::atomic<size_t> next{0};
    auto Work = [&] {
        // The atomic counter hands each index to one thread, in no fixed finishing order, so a job
        // may write only to what belongs to its own index.
        for (size_t i = next++; i < count; i = next++) {
            try {
                // An exception leaving a pool thread would end the whole program, so it is stopped
                // here.
                job(i);
            } catch (const std::exception&) {
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too.
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(Work);
    Work();
    // Jobs refer to the caller's locals, so all threads must be done before this returns.
    for (std::thread& thread : pool)
        thread.join();
}

bool CommitCopy(const std::string& from, const std::string& to, std::string& error) {
    AtomicOutput output;
    // The target is prepared before anything is copied; the copy then goes to the path Commit
    // supplies, not straight to the target.
    if (!output.Prepare(to, error)) return false;
    return output.Commit(
        [&](const std::string& temp) {
            std::error_code failed;
            // The form with an error code reports failure as a value instead of throwing out of
            // the callback.
            return std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, failed) &&
                   !failed;
        },
        error);
}

}  // namespace

// Turns the level's z-up axes into glTF's y-up: (1, 2, 3) at scale 0.5 becomes (0.5, 1.5, -1). The
// arrays must be different ones, since in[1] is read after out[1] is written.
void ExportPosition(const float in[3], float scale, float out[3]) {
    out[0] = in[0] * scale;
    out[1] = in[2] * scale;
    out[2] = -in[1] * scale;
}

// The same turn as ExportPosition without the scale, then brought to unit length as glTF requires.
void ExportNormal(const float in[3], float out[3]) {
    const float turned[3] = {Finite(in[0]), Finite(in[2]), -Finite(in[1])};
    const float length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
    // Written as a negated comparison so that NaN is caught too. A zero or overflowing length has
    // no usable direction, and straight up is taken instead.
    if (!(length > 1e-6f) || !std::isfinite(length)) {
        out[0] = 0.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = turned[i] / length;
}

// Replaces whatever the model held and returns how many faces were left out by the size bounds.
// The stem names the buffer and image files of a .gltf and goes unused for a .glb.
int BuildExportModel(const BspLevel& level, const ExportRequest& request, const std::string& stem,
                     tinygltf::Model* model) {
    *model = tinygltf::Model();
    model->asset.version = "2.0";
    model->asset.generator = "bsprender";
    const bool binary = !EndsWith(request.path, ".gltf");

    std::vector<int32_t> faces;
    for (int32_t f = 0; f < level.faceCount; ++f) {
        if (IsExported(level, f, request.visibleOnly)) faces.push_back(f);
    }
    // Fixed from here on: Find hands out pointers into it, and the vertices, materials and pages
    // must all agree on one layout.
    const LightmapPlaces places = PlaceLightmaps(level, faces);

    // Faces by texture and lightmap; the lightmap's atlas page decides the material.
    std::map<std::pair<int32_t, int32_t>, Group> groups;
    int64_t triangles = 0;
    int64_t vertices = 0;
    int leftOut = 0;
    for (int32_t face : faces) {
        const BspFace& record = level.faces[face];
        // Faces may share one run of indices, so the level's size does not bound the export's: faces
        // past the bound are left out.
        const PatchDraw* patch = record.type == 2 ? FindPatchDraw(level.patchTable, face) : nullptr;
        const int64_t faceTriangles = patch != nullptr ? patch->triangleCount : record.meshIndexCount / 3;
        // An upper bound, as AppendTriangles writes each named vertex once per face: 6 indices
        // into a range of 1000 make 2 triangles and at most 6 vertices.
        const int64_t faceVertices =
            std::min<int64_t>(patch != nullptr ? patch->vertexCount : record.vertexCount, faceTriangles * 3);
        // The loop goes on after a face that does not fit, because a smaller one later still may.
        if (triangles + faceTriangles > kMaxExportTriangles || vertices + faceVertices > kMaxExportVertices) {
            ++leftOut;
            continue;
        }
        triangles += faceTriangles;
        vertices += faceVertices;
        const LightmapImage* image = nullptr;
        // A lightmap that found no place counts as none, so its faces join the texture's group
        // without a lightmap.
        const int32_t lightmap = places.Find(record.lightmap, &image) != nullptr ? record.lightmap : -1;
        AppendFace(level, face, groups[{record.texture, lightmap}], request.scale, places);
    }

    // The writer appends to buffer 0, so it has to exist first. It gets a uri only for a .gltf; in
    // a .glb the buffer is the file's own binary chunk.
    model->buffers.emplace_back();
    if (!binary) model->buffers[0].uri = stem + ".bin";
    BufferWriter writer(model);
    tinygltf::Sampler surfaceSampler;
    surfaceSampler.magFilter = kLinear;
    surfaceSampler.minFilter = kLinearMipmapLinear;
    surfaceSampler.wrapS = kRepeat;
    surfaceSampler.wrapT = kRepeat;
    tinygltf::Sampler atlasSampler;
    atlasSampler.magFilter = kLinear;
    // No mipmaps and no repeat for the atlas: smaller levels would blend neighbouring lightmaps,
    // and repeating would mix opposite edges of a page.
    atlasSampler.minFilter = kLinear;
    atlasSampler.wrapS = kClampToEdge;
    atlasSampler.wrapT = kClampToEdge;
    bool samplersAdded = false;

    auto AddImage = [&](std::string name, EncodedImage encoded, int sampler) {
        // Added with the first image, so an export without images carries no unused samplers.
        // Sampler 0 is then for surfaces and 1 for atlas pages, the numbers callers pass.
        if (!samplersAdded) {
            model->samplers = {surfaceSampler, atlasSampler};
            samplersAdded = true;
        }
        tinygltf::Image image;
        image.name = name;
        image.mimeType = encoded.mimeType;
        // A .glb keeps the encoded file in its buffer, with no view target. A .gltf gets a file
        // name, and the bytes wait in Image::image for WriteImageFile.
        if (binary) {
            image.bufferView = writer.View(encoded.bytes.data(), encoded.bytes.size(), 0);
        } else {
            // The image count before the push serves as this image's number, so no two names
            // match.
            image.uri = ImageFileName(stem, name, encoded.mimeType, model->images.size());
            image.image = std::move(encoded.bytes);
        }
        model->images.push_back(std::move(image));
        tinygltf::Texture texture;
        texture.name = name;
        texture.source = static_cast<int>(model->images.size()) - 1;
        texture.sampler = sampler;
        model->textures.push_back(std::move(texture));
        return static_cast<int>(model->textures.size()) - 1;
    };

    // The images: files read in order, then decoded and encoded on every core (PNG's deflate is
    // most of an export's time). One job per surface texture the meshes use, then one per page.
    struct ImageJob {
        std::vector<uint8_t> source;
        // Set for an atlas page and null for a surface texture; the parallel step tells the two
        // kinds of job apart by it.
        const LightmapImage* page = nullptr;
        EncodedImage encoded;
        bool ok = false;
    };
    std::vector<ImageJob> jobs;
    std::map<int32_t, size_t> jobOfRecord;
    std::map<int, size_t> jobOfPage;
    for (const auto& [key, group] : groups) {
        if (group.indices.empty()) continue;
        // emplace succeeds for the first group of a texture only, and jobs.size() is the index the
        // new job is about to take.
        if (jobOfRecord.emplace(key.first, jobs.size()).second) {
            jobs.emplace_back();
            // Read here, on one thread, because the data search is shared. The result needs no
            // test: a job left without bytes fails later on.
            ReadTextureFile(level, key.first, &jobs.back().source);
        }
    }
    for (const auto& [key, group] : groups) {
        const LightmapImage* image = nullptr;
        const AtlasPlacement* place = group.indices.empty() ? nullptr : places.Find(key.second, &image);
        // Pages get jobs only if a mesh with triangles lies on them, so unused pages are not
        // encoded.
        if (place != nullptr && jobOfPage.emplace(place->page, jobs.size()).second) jobs.emplace_back();
    }
    std::vector<LightmapImage> pages;
    if (!jobOfPage.empty()) pages = ComposeAtlas(places.layout, places.images);
    for (const auto& [page, job] : jobOfPage)
        jobs[job].page = &pages[static_cast<size_t>(page)];
    // The job list no longer grows, and each job touches its own entry alone, so no lock is
    // needed.
    ForEachInParallel(jobs.size(), [&](size_t i) {
        ImageJob& job = jobs[i];
        if (job.page != nullptr) {
            job.encoded.mimeType = "image/png";
            job.ok = EncodePngRgba(job.page->rgba.data(), job.page->width, job.page->height, &job.encoded.bytes);
        } else {
            job.ok = !job.source.empty() && ToGltfImage(std::move(job.source), &job.encoded);
        }
    });

    std::map<int32_t, int> surfaceTextures;  // texture record -> texture, -1 for none
    std::map<int, int> atlasTextures;        // page -> texture
    std::map<std::pair<int32_t, int>, int> materials;
    for (auto& [key, group] : groups) {
        if (group.indices.empty()) continue;
        const int32_t record = key.first;
        const int32_t lightmap = key.second;
        const std::string textureName = TextureName(level, record);
        if (surfaceTextures.count(record) == 0) {
            // The job's bytes are moved out when the texture is first met; later groups of the
            // same record take the stored index, a failed -1 included.
            ImageJob& job = jobs[jobOfRecord[record]];
            surfaceTextures[record] = job.ok ? AddImage(textureName, std::move(job.encoded), 0) : -1;
        }
        const LightmapImage* image = nullptr;
        const AtlasPlacement* place = places.Find(lightmap, &image);
        const int page = place != nullptr ? place->page : -1;
        if (page >= 0 && atlasTextures.count(page) == 0) {
            // Only noted for now: page textures are added after all the surface textures.
            atlasTextures[page] = -1;
        }
        auto material = materials.find({record, page});
        if (material == materials.end()) {
            tinygltf::Material made;
            made.name = textureName;
            // glTF's default metallic factor is 1, which would render the surfaces as metal; 0
            // with full roughness makes them matte.
            made.pbrMetallicRoughness.metallicFactor = 0.0;
            made.pbrMetallicRoughness.roughnessFactor = 1.0;
            // -1 is how tinygltf says no texture, so a failed image leaves the material with its
            // name alone.
            made.pbrMetallicRoughness.baseColorTexture.index = surfaceTextures[record];
            made.pbrMetallicRoughness.baseColorTexture.texCoord = 0;
            tinygltf::Value::Object extras;
            extras["texture"] = tinygltf::Value(textureName);
            if (page >= 0) {
                // Page 0 is held as -2 and page 3 as -5, which leaves -1 its usual meaning of no
                // texture.
                made.occlusionTexture.index = -2 - page;  // the atlas page's texture, made below
                // Selects TEXCOORD_1, the atlas coordinates, where the base colour uses
                // TEXCOORD_0.
                made.occlusionTexture.texCoord = 1;
                extras["lightmap"] = tinygltf::Value("lightmap_atlas_" + std::to_string(page));
            }
            made.extras = tinygltf::Value(std::move(extras));
            model->materials.push_back(std::move(made));
            material =
                materials.emplace(std::make_pair(record, page), static_cast<int>(model->materials.size()) - 1).first;
        }

        // glTF requires bounds on positions. The group has triangles, hence vertices, so the
        // infinities are always replaced.
        float low[3] = {INFINITY, INFINITY, INFINITY};
        float high[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (const ExportVertex& vertex : group.vertices) {
            for (int i = 0; i < 3; ++i) {
                low[i] = std::fmin(low[i], vertex.position[i]);
                high[i] = std::fmax(high[i], vertex.position[i]);
            }
        }
        const int vertexView =
            writer.View(group.vertices.data(), group.vertices.size() * sizeof(ExportVertex), kArrayBuffer);
        // Four attributes share this view, so glTF needs the stride to step from one vertex to the
        // next.
        model->bufferViews[static_cast<size_t>(vertexView)].byteStride = sizeof(ExportVertex);
        const size_t count = group.vertices.size();
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = material->second;
        primitive.attributes["POSITION"] = writer.Accessor(vertexView, offsetof(ExportVertex, position), count,
                                                           TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT);
        // back() is the position accessor only until the next Accessor call, so the bounds must be
        // set right here.
        model->accessors.back().minValues = {low[0], low[1], low[2]};
        model->accessors.back().maxValues = {high[0], high[1], high[2]};
        primitive.attributes["NORMAL"] = writer.Accessor(vertexView, offsetof(ExportVertex, normal), count,
                                                         TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT);
        primitive.attributes["TEXCOORD_0"] = writer.Accessor(vertexView, offsetof(ExportVertex, textureCoord), count,
                                                             TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT);
        primitive.attributes["TEXCOORD_1"] = writer.Accessor(vertexView, offsetof(ExportVertex, lightmapCoord), count,
                                                             TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT);
        const int indexView =
            writer.View(group.indices.data(), group.indices.size() * sizeof(uint32_t), kElementArrayBuffer);
        primitive.indices = writer.Accessor(indexView, 0, group.indices.size(), TINYGLTF_TYPE_SCALAR,
                                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
        // In the buffer now: let the group's copy go.
        std::vector<ExportVertex>().swap(group.vertices);
        std::vector<uint32_t>().swap(group.indices);

        tinygltf::Mesh mesh;
        mesh.name = textureName + (lightmap >= 0 ? " lightmap " + std::to_string(lightmap) : " no lightmap");
        mesh.primitives.push_back(std::move(primitive));
        model->meshes.push_back(std::move(mesh));
        tinygltf::Node node;
        node.name = model->meshes.back().name;
        // One node per mesh and no transform on it: scale and axes are already applied to the
        // vertices.
        node.mesh = static_cast<int>(model->meshes.size()) - 1;
        model->nodes.push_back(std::move(node));
    }

    // The pages the materials use, brightened as drawn, as PNG.
    if (!atlasTextures.empty()) {
        for (auto& [page, texture] : atlasTextures) {
            ImageJob& job = jobs[jobOfPage[page]];
            // A page that failed to encode keeps its -1 and is taken off its materials below.
            if (job.ok) texture = AddImage("lightmap_atlas_" + std::to_string(page), std::move(job.encoded), 1);
        }
        for (tinygltf::Material& material : model->materials) {
            if (material.occlusionTexture.index > -2) continue;
            // Undoes the placeholder: -2 - (-5) gives page 3. Values above -2 never named a page
            // and were skipped.
            material.occlusionTexture.index = atlasTextures[-2 - material.occlusionTexture.index];
            if (material.occlusionTexture.index < 0) {
                // Without its page the material goes back to no occlusion texture, and extras is
                // rebuilt so it no longer names a lightmap.
                material.occlusionTexture = tinygltf::OcclusionTextureInfo();
                material.extras = tinygltf::Value(tinygltf::Value::Object{{"texture", material.extras.Get("texture")}});
            }
        }
    }

    tinygltf::Scene scene;
    // Named, so that even a scene of no nodes is an object; in printable ASCII, as the names above.
    scene.name = Stem(request.path);
    for (char& c : scene.name) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    // A path such as ".gltf" still has a stem, so this covers only a name that comes out empty.
    if (scene.name.empty()) scene.name = "level";
    for (size_t n = 0; n < model->nodes.size(); ++n)
        scene.nodes.push_back(static_cast<int>(n));
    model->scenes.push_back(std::move(scene));
    model->defaultScene = 0;
    // glTF wants no empty buffer.
    if (model->buffers[0].data.empty()) model->buffers.clear();
    return leftOut;
}

// An empty string means no problem was found. Runs before the level is gone through, so a bad path
// is refused before the long work.
std::string ExportPathProblem(const std::string& path) {
    if (!EndsWith(path, ".glb") && !EndsWith(path, ".gltf")) {
        return "cannot export to '" + path + "': the name must end in .glb or .gltf";
    }
    AtomicOutput probe;
    std::string error;
    // Prepared but never committed: the probe is there for the error it may give.
    if (!probe.Prepare(path, error)) return error;
    // A .gltf's buffer file beside it too (its images are named only once the level is read).
    if (EndsWith(path, ".gltf")) {
        // For a bare "level.gltf" the folder is empty, and joining with "/" would point at the
        // root instead of the current folder.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        // Must form the name just as WriteExport and BuildExportModel do, or a different file
        // would be checked from the one written.
        const std::string bin = PlainFileName(Stem(path)) + ".bin";
        if (!probe.Prepare(folder.empty() ? bin : folder + "/" + bin, error)) return error;
    }
    return std::string();
}

bool ExportLevel(const BspLevel& level, const ExportRequest& request, std::string& error) {
    error = ExportPathProblem(request.path);
    // The message doubles as the result here; on a good path error is empty when the writing
    // starts.
    if (!error.empty()) return false;
    try {
        return WriteExport(level, request, error);
    } catch (const std::exception& failure) {
        // tinygltf's JSON writer throws rather than returns (out of memory, among others).
        error = "cannot write '" + request.path + "': " + failure.what();
        return false;
    }
}

namespace {

bool WriteExport(const BspLevel& level, const ExportRequest& request, std::string& error) {
    // Cleaned once here, so the buffer and image names agree with the uris in the .gltf.
    const std::string stem = PlainFileName(Stem(request.path));
    tinygltf::Model model;
    const int leftOut = BuildExportModel(level, request, stem, &model);
    // Leaving faces out is no failure: the export goes on with what fits, and the notice goes to
    // stderr.
    if (leftOut > 0) {
        std::fprintf(stderr, "bsprender: %s: %d faces left out past the export's bound of %d triangles\n",
                     request.path.c_str(), leftOut, kMaxExportTriangles);
    }
    tinygltf::TinyGLTF gltf;

    if (!EndsWith(request.path, ".gltf")) {
        AtomicOutput output;
        if (!output.Prepare(request.path, error)) return false;
        return output.Commit(
            [&](const std::string& temp) {
                std::ofstream file(temp, std::ios::binary | std::ios::trunc);
                // The last two arguments ask for no pretty printing and for the binary form.
                if (!gltf.WriteGltfSceneToStream(&model, file, false, true)) return false;
                // Closing flushes the last bytes, so a full disk shows up in good() before the
                // target is replaced.
                file.close();
                return file.good();
            },
            error);
    }

    // The .gltf and its files are made in a folder of our own first, so tinygltf never writes
    // where the user looks; each then replaces its target whole, the .gltf last, so a .gltf never
    // names a file that is not there yet.
    std::string pattern = (std::filesystem::temp_directory_path() / "bsprender-export-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        error = "cannot make a temporary folder for the export";
        return false;
    }
    // Removed however the export ends, a throw included.
    struct Scratch {
        std::string path;
        ~Scratch() {
            // Errors are dropped because a destructor that throws while another exception is under
            // way would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folderOfOurOwn{buffer.data()};
    const std::string& scratch = folderOfOurOwn.path;
    const std::string name = std::filesystem::path(request.path).filename().string();
    const std::string folder = std::filesystem::path(request.path).parent_path().string();
    auto Beside = [&](const std::string& file) { return folder.empty() ? file : folder + "/" + file; };
    // Has to be set before the write: the images hold encoded files, which the writer must store
    // without encoding them again.
    gltf.SetImageWriter(WriteImageFile, nullptr);
    // The arguments keep images and buffers out of the JSON as separate files, and ask for
    // readable text rather than the binary form.
    bool ok = gltf.WriteGltfSceneToFile(&model, scratch + "/" + name, false, false, true, false);
    if (!ok) error = "cannot write '" + request.path + "'";
    std::vector<std::string> files;
    // BuildExportModel removes an empty buffer, and then there is no .bin to copy.
    if (!model.buffers.empty()) files.push_back(model.buffers[0].uri);
    for (const tinygltf::Image& image : model.images)
        files.push_back(image.uri);
    // Stops at the first failure, which also holds back the .gltf; files already copied stay in
    // place.
    for (size_t i = 0; ok && i < files.size(); ++i)
        ok = CommitCopy(scratch + "/" + files[i], Beside(files[i]), error);
    if (ok) ok = CommitCopy(scratch + "/" + name, request.path, error);
    return ok;
}

}  // namespace
