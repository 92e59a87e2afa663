// The glTF export: its axes and winding, the lightmap atlas, and bsprender --export on small levels,
// read back with tinygltf's own loader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bsp/bsp_level.h"
#include "tests/support/bsp_fixture.h"
#include "tests/tools/tool_test_support.h"
#include "tools/bsprender/gltf_export.h"
#include "tools/bsprender/lightmap_atlas.h"

namespace {

namespace fs = std::filesystem;
using bsptest::BspFixture;
using bsptest::TempDir;

// Checks the glTF export from its arithmetic up to its files. The first tests call the axis, model
// and atlas functions directly, on levels built in memory and loaded without a device, so those
// have no images. The ExportTool tests run bsprender on a small quad level and load what it wrote
// with tinygltf, so the files are judged by another reader. AccessorValues turns a model's buffers
// back into numbers for both kinds. Colours are followed from the level's bytes to the texel that
// a vertex's coordinate lands on.
void Cross(const float a[3], const float b[3], float out[3]) {
    // out must be a different array from a and b, because it is written while they are still being
    // read.
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Follows an accessor through its view to the buffer and returns its values packed, with
// components of them to each element. T must have the size and kind of the accessor's own
// component type, since the bytes are copied and not converted.
template <typename T>
std::vector<T> AccessorValues(const tinygltf::Model& model, int index, int components) {
    const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
    // In glTF a stride of 0 means that the elements lie directly one after another.
    const size_t stride = view.byteStride != 0 ? view.byteStride : sizeof(T) * components;
    // The view's offset counts from the buffer's start and the accessor's from the view's, so both
    // are added.
    const unsigned char* base =
        model.buffers[static_cast<size_t>(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset;
    std::vector<T> values(accessor.count * components);
    for (size_t i = 0; i < accessor.count; ++i)
        std::memcpy(&values[i * components], base + i * stride, sizeof(T) * components);
    return values;
}

// The turn takes (x, y, z) to (x, z, -y) and then scales: (3, -4, 5) at 2 gives (6, 10, 8).
TEST(GltfExportAxes, ZUpTurnsIntoYUpByARotation) {
    struct Case {
        float in[3];
        float scale;
        float out[3];
    };
    const Case cases[] = {
        {{1, 0, 0}, 1, {1, 0, 0}},
        {{0, 1, 0}, 1, {0, 0, -1}},
        {{0, 0, 1}, 1, {0, 1, 0}},
        {{3, -4, 5}, 2, {6, 10, 8}},
        {{64, 128, -32}, 0.5f, {32, -16, -64}},
    };
    for (const Case& c : cases) {
        float out[3];
        ExportPosition(c.in, c.scale, out);
        // Exact comparison holds because these values need no rounding; a -0 from negating y
        // equals 0 as well.
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
        EXPECT_EQ(out[2], c.out[2]);
    }
    // The images of x and y cross into the image of z: no mirror, so a winding's sense is kept by the
    // turn, and only the reversal of each triangle changes it.
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float tx[3], ty[3], tz[3], crossed[3];
    ExportPosition(x, 1, tx);
    ExportPosition(y, 1, ty);
    ExportPosition(z, 1, tz);
    // x stays (1, 0, 0) and y becomes (0, 0, -1); their cross product is (0, 1, 0), which is where
    // z went. A mirror would give the opposite sign.
    Cross(tx, ty, crossed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(crossed[i], tz[i]);

    // glTF requires normals of unit length. Those without a usable direction, being zero, NaN or
    // too short, become straight up; (2, 2, 1) has length 3 and is divided by it.
    const float normals[][3] = {{0, 0, 3}, {0, 0, 0}, {NAN, 0, 0}, {1e-9f, 0, 0}, {2, 2, 1}};
    const float turned[][3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {2 / 3.0f, 1 / 3.0f, -2 / 3.0f}};
    for (size_t i = 0; i < std::size(normals); ++i) {
        float out[3];
        ExportNormal(normals[i], out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], turned[i][k], 1e-6f) << "normal " << i;
    }
}

// One triangle, clockwise seen from the side its normal (+z) points to, as the level compiler
// writes fronts; an empty level besides it.
BspFixture OneTriangle() {
    BspFixture fixture;
    fixture.Set(kLumpTextures, std::vector<BspTexture>{bsptest::MakeTexture("textures/test/floor")});
    fixture.Set(kLumpLeaves, std::vector<BspLeaf>{bsptest::MakeLeaf(0, 0, 1)});
    fixture.Set(kLumpLeafFaces, std::vector<int32_t>{0});
    // Seen from above, with x to the right and y up, the corners go from the origin up and then
    // right, which is clockwise.
    const float corners[3][2] = {{0, 0}, {0, 10}, {10, 0}};
    std::vector<BspVertex> vertices;
    for (const auto& corner : corners) {
        vertices.push_back(BspVertex{{corner[0], corner[1], 5}, {corner[0], corner[1]}, {0.5f, 0.5f}, {0, 0, 1}, {}});
    }
    fixture.Set(kLumpVertices, vertices);
    fixture.Set(kLumpMeshIndices, std::vector<int32_t>{0, 1, 2});
    // Type 1 with three vertices and three indices. Later tests replace this lump to vary the type
    // or the two counts.
    fixture.Set(kLumpFaces, std::vector<BspFace>{bsptest::MakeFace(1, 0, 0, 3, 0, 3, -1)});
    return fixture;
}

TEST(GltfExportModel, FrontsTurnCounterClockwiseAboutTheirNormals) {
    TempDir dir;
    OneTriangle().Write(dir.File("tri.bsp"));
    BspLevel level;
    ASSERT_TRUE(level.Load(dir.File("tri.bsp").c_str()));
    tinygltf::Model model;
    // The request holds the output's path, the scale and whether to keep only what the pose sees.
    // Nothing is written here; the model stays in memory.
    BuildExportModel(level, ExportRequest{"tri.glb", 2.0f, false}, "tri", &model);
    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
    const std::vector<float> positions = AccessorValues<float>(model, primitive.attributes.at("POSITION"), 3);
    const std::vector<float> normals = AccessorValues<float>(model, primitive.attributes.at("NORMAL"), 3);
    const std::vector<uint32_t> indices = AccessorValues<uint32_t>(model, primitive.indices, 1);
    // Both sizes are checked before the pointers below are taken from the arrays.
    ASSERT_EQ(indices.size(), 3u);
    ASSERT_EQ(positions.size(), 9u);
    // The corners are read through the indices, because the winding is the order of the indices
    // and not that of the stored vertices.
    const float* a = &positions[indices[0] * 3];
    const float* b = &positions[indices[1] * 3];
    const float* c = &positions[indices[2] * 3];
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float front[3];
    // The cross product of two edges points to the side from which the triangle turns
    // counter-clockwise. A positive dot product with the normal therefore means that the front, as
    // glTF defines it, faces the way the normal does.
    Cross(ab, ac, front);
    const float* normal = &normals[indices[0] * 3];
    EXPECT_EQ(normal[1], 1.0f);  // +z turned to +y
    EXPECT_GT(front[0] * normal[0] + front[1] * normal[1] + front[2] * normal[2], 0.0f);
    // Height 5 scaled by 2 is y = 10; the accessor's bounds are those of the vertices.
    const tinygltf::Accessor& position = model.accessors[static_cast<size_t>(primitive.attributes.at("POSITION"))];
    // With x and y from 0 to 10, a scale of 2 gives x from 0 to 20 and, as -y becomes z, z from
    // -20 to 0.
    EXPECT_EQ(position.minValues, (std::vector<double>{0, 10, -20}));
    EXPECT_EQ(position.maxValues, (std::vector<double>{20, 10, 0}));
    // Without a device nothing loaded: the material has neither image.
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].name, "textures/test/floor");
    // -1 is tinygltf's mark for a texture that isn't set.
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorTexture.index, -1);
    EXPECT_EQ(model.materials[0].occlusionTexture.index, -1);
    EXPECT_TRUE(model.images.empty());
}

TEST(GltfExportModel, ALevelWithNothingDrawnWritesASceneWithoutEmptyArrays) {
    TempDir dir;
    BspFixture fixture = OneTriangle();
    fixture.Set(kLumpFaces, std::vector<BspFace>{bsptest::MakeFace(4, 0, 0, 3, 0, 3, -1)});  // a billboard
    fixture.Write(dir.File("empty.bsp"));
    BspLevel level;
    ASSERT_TRUE(level.Load(dir.File("empty.bsp").c_str()));
    std::string error;
    ASSERT_TRUE(ExportLevel(level, ExportRequest{dir.File("empty.glb"), 1.0f, false}, error)) << error;
    std::ifstream file(dir.File("empty.glb"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20u);
    uint32_t jsonLength = 0;
    // A .glb starts with a 12-byte header; then come the JSON chunk's length, its type and, at
    // byte 20, its text. The copy reads the length properly on little-endian machines.
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    const std::string json = bytes.substr(20, jsonLength);
    // glTF allows these arrays to be left out but not to be empty, so a strict reader would reject
    // "meshes":[].
    for (const char* key : {"\"meshes\"", "\"nodes\"", "\"buffers\"", "\"accessors\"", "\"images\""}) {
        EXPECT_EQ(json.find(key), std::string::npos) << key << " in " << json;
    }
    EXPECT_NE(json.find("\"scenes\":[{\"name\":\"empty\"}]"), std::string::npos) << json;
    EXPECT_EQ(bytes.size(), 20u + jsonLength) << "no binary chunk";
}

TEST(GltfExportModel, NamesOutsidePlainAsciiStillMakeAFileToolsRead) {
    // JSON wants UTF-8 and a uri wants no spaces: a malformed level's name, and the user's, get neither.
    TempDir dir;
    BspFixture fixture = OneTriangle();
    // 0xE9 alone isn't valid UTF-8 and 0x01 is a control byte. Each turns into one '?', while the
    // space may stay in a name.
    fixture.Set(kLumpTextures, std::vector<BspTexture>{bsptest::MakeTexture("textures/caf\xE9\x01 x")});
    fixture.Write(dir.File("tri.bsp"));
    BspLevel level;
    ASSERT_TRUE(level.Load(dir.File("tri.bsp").c_str()));
    std::string error;
    // Written as .gltf, since a .glb keeps its buffer inside and would have no uri to test.
    ASSERT_TRUE(ExportLevel(level, ExportRequest{dir.File("my level.gltf"), 1.0f, false}, error)) << error;
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string warning;
    ASSERT_TRUE(loader.LoadASCIIFromFile(&model, &error, &warning, dir.File("my level.gltf"))) << error;
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].name, "textures/caf?? x");
    // The uri and the file on disk must agree, or the loader couldn't find the buffer. The .gltf
    // itself keeps the name the user gave.
    EXPECT_EQ(model.buffers.at(0).uri, "my_level.bin");
    EXPECT_TRUE(fs::is_regular_file(dir.File("my_level.bin")));
}

TEST(GltfExportModel, FacesSharingOneIndexRunStayWithinTheBound) {
    // 1,000 faces drawing one run of 60,000 indices would be 20 million triangles.
    TempDir dir;
    BspFixture fixture = OneTriangle();
    std::vector<int32_t> indices(60000);
    // The run repeats 0, 1, 2, so each face has 20,000 triangles but uses only three vertices.
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = static_cast<int32_t>(k % 3);
    fixture.Set(kLumpMeshIndices, indices);
    fixture.Set(kLumpFaces, std::vector<BspFace>(1000, bsptest::MakeFace(1, 0, 0, 3, 0, 60000, -1)));
    fixture.Write(dir.File("shared.bsp"));
    ToolRun run =
        RunBspRender({"shared.bsp", "--export", "shared.glb", "--size", "64x48"}, dir.path(), ToolBounds{60, 0});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Faces are kept or left out whole: 104 faces make 2,080,000 triangles and a 105th would pass
    // the bound of 2,097,152, so 896 are left out. The message below spells the bound out, so a
    // change of the constant needs a change there too.
    const int kept = kMaxExportTriangles / 20000;
    EXPECT_EQ(WithoutNoImagesLine(run.err), "bsprender: " + dir.File("shared.glb") + ": " +
                                                std::to_string(1000 - kept) +
                                                " faces left out past the export's bound of 2097152 triangles\n");
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, dir.File("shared.glb"))) << error;
    const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
    EXPECT_EQ(model.accessors[static_cast<size_t>(primitive.indices)].count, static_cast<size_t>(kept) * 60000);
    // Each kept face writes its own three vertices, 312 in all, however often its indices repeat
    // them.
    EXPECT_EQ(model.accessors[static_cast<size_t>(primitive.attributes.at("POSITION"))].count,
              static_cast<size_t>(kept) * 3);
}

TEST(GltfExportModel, FacesNamingAWideVertexRangeCostWhatTheirIndicesUse) {
    // 20,000 one-triangle faces, each naming all 200,000 vertices of the level: each face writes the
    // three it uses, through the map kept by index (an array over each face's range would cost 32 GB
    // of stores here).
    TempDir dir;
    BspFixture fixture = OneTriangle();
    std::vector<BspVertex> vertices(200000, fixture.Get<BspVertex>(kLumpVertices)[0]);
    // The x values only repeat every 1,000 vertices, so the three indices below, two of them at
    // the ends of the range, can be told apart from a wrong range only by the counts.
    for (size_t v = 0; v < vertices.size(); ++v)
        vertices[v].position[0] = static_cast<float>(v % 1000);
    fixture.Set(kLumpVertices, vertices);
    fixture.Set(kLumpMeshIndices, std::vector<int32_t>{0, 199999, 1000});
    fixture.Set(kLumpFaces, std::vector<BspFace>(20000, bsptest::MakeFace(1, 0, 0, 200000, 0, 3, -1)));
    fixture.Write(dir.File("wide.bsp"));
    BspLevel level;
    ASSERT_TRUE(level.Load(dir.File("wide.bsp").c_str()));
    tinygltf::Model model;
    // The result is the number of faces left out; 20,000 triangles are far below the bound.
    EXPECT_EQ(BuildExportModel(level, ExportRequest{"wide.glb", 1.0f, false}, "wide", &model), 0);
    const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
    // 20,000 faces with three vertices each. Faces don't share vertices in the export, even when
    // they name the same ones.
    EXPECT_EQ(model.accessors[static_cast<size_t>(primitive.attributes.at("POSITION"))].count, 60000u);
    EXPECT_EQ(model.accessors[static_cast<size_t>(primitive.indices)].count, 60000u);
}

// Padded cells of one page, as rectangles.
struct Rect {
    // x1 and y1 are the first column and row past the cell, so cells that touch share a value
    // without overlapping.
    int x0, y0, x1, y1;
};

// Checks what must hold of any layout: each placed cell, padding included, lies inside its page
// and clear of the others, and no page is too large or empty. Which sizes get a place is left to
// the caller.
void ExpectSoundLayout(const AtlasLayout& layout, const std::vector<AtlasSize>& sizes, int padding) {
    std::vector<std::vector<Rect>> pages(layout.pageWidths.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const AtlasPlacement& place = layout.placements[i];
        // A negative page marks a size that wasn't placed, so it has no cell to check.
        if (place.page < 0) continue;
        // A placement is the corner of the lightmap itself; the padding lies outside it on all
        // four sides.
        const Rect cell{place.x - padding, place.y - padding, place.x + sizes[i].width + padding,
                        place.y + sizes[i].height + padding};
        const size_t page = static_cast<size_t>(place.page);
        // Must come before pages[page] is used. A failure here leaves this helper only, and the
        // calling test goes on.
        ASSERT_LT(page, pages.size());
        EXPECT_GE(cell.x0, 0);
        EXPECT_GE(cell.y0, 0);
        EXPECT_LE(cell.x1, layout.pageWidths[page]);
        EXPECT_LE(cell.y1, layout.pageHeights[page]);
        for (const Rect& other : pages[page]) {
            // Two rectangles are clear of each other when one ends before the other begins, on
            // either axis.
            const bool apart = cell.x1 <= other.x0 || other.x1 <= cell.x0 || cell.y1 <= other.y0 || other.y1 <= cell.y0;
            EXPECT_TRUE(apart) << "lightmap " << i << " overlaps another on page " << page;
        }
        // Added after its own checks, so each cell meets the earlier ones of its page and every
        // pair is compared once.
        pages[page].push_back(cell);
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_LE(layout.pageWidths[p], kMaxAtlasSide);
        EXPECT_LE(layout.pageHeights[p], kMaxAtlasSide);
        EXPECT_FALSE(pages[p].empty()) << "page " << p << " holds nothing";
    }
}

TEST(LightmapAtlas, PacksWithoutOverlapInsideThePages) {
    std::vector<AtlasSize> mixed(40, AtlasSize{128, 128});
    // The odd sizes at the end include one too wide for a page, as 4100 and its padding pass 4096,
    // and one with no width.
    mixed.insert(mixed.end(), {{512, 256}, {512, 256}, {1, 1}, {300, 7}, {4100, 16}, {0, 5}});
    AtlasLayout layout = PackAtlas(mixed);
    ExpectSoundLayout(layout, mixed, kAtlasPadding);
    for (size_t i = 0; i < mixed.size(); ++i) {
        // Only the width is looked at, because every height in this list is above 0 and fits a
        // page.
        const bool fits = mixed[i].width > 0 && mixed[i].width + 2 * kAtlasPadding <= kMaxAtlasSide;
        EXPECT_EQ(layout.placements[i].page >= 0, fits) << "size " << i;
    }
    EXPECT_EQ(layout.pageWidths.size(), 1u);

    // More than a page holds: 31 x 31 padded cells of 132 fit in 4096.
    const std::vector<AtlasSize> many(2000, AtlasSize{128, 128});
    layout = PackAtlas(many);
    ExpectSoundLayout(layout, many, kAtlasPadding);
    // A page takes 31 x 31 = 961 cells, so 2,000 fill two pages and put the last 78 on a third.
    EXPECT_EQ(layout.pageWidths.size(), 3u);
    for (const AtlasPlacement& place : layout.placements)
        EXPECT_GE(place.page, 0);

    // A small set gets a small page.
    layout = PackAtlas(std::vector<AtlasSize>(2, AtlasSize{128, 128}));
    // Two padded cells side by side are 264 wide and 132 high: too wide for 256, so the page is
    // 512 x 256.
    EXPECT_EQ(layout.pageWidths, (std::vector<int>{512}));
    EXPECT_EQ(layout.pageHeights, (std::vector<int>{256}));
}

TEST(LightmapAtlas, PaddingRepeatsEachLightmapsOwnEdges) {
    const int padding = 2;
    std::vector<LightmapImage> images(2);
    for (int i = 0; i < 2; ++i) {
        images[i].width = 3;
        images[i].height = 2;
        // Each texel gets a red value of its own, 0 to 5 in the first image and 100 to 105 in the
        // second, so a texel of the page tells which image and position it came from.
        for (int t = 0; t < 6; ++t) {
            images[i].rgba.insert(images[i].rgba.end(), {static_cast<uint8_t>(i * 100 + t), 0, 0, 255});
        }
    }
    // 64 is the largest page side here, in place of the default, and leaves ample room for two 7 x
    // 6 cells.
    const AtlasLayout layout = PackAtlas({{3, 2}, {3, 2}}, padding, 64);
    const std::vector<LightmapImage> pages = ComposeAtlas(layout, images, padding);
    ASSERT_EQ(pages.size(), 1u);
    const LightmapImage& page = pages[0];
    auto Red = [&](int x, int y) { return page.rgba[(static_cast<size_t>(y) * page.width + x) * 4]; };
    for (int i = 0; i < 2; ++i) {
        const AtlasPlacement& place = layout.placements[i];
        for (int y = -padding; y < 2 + padding; ++y) {
            for (int x = -padding; x < 3 + padding; ++x) {
                // Padding must hold the nearest texel of the same lightmap, or filtering at its
                // edge would mix in a neighbour's light. For the second image, x = 4 and y = -1
                // clamp to 2 and 0, so the red expected there is 102.
                const int sx = std::clamp(x, 0, 2);
                const int sy = std::clamp(y, 0, 1);
                EXPECT_EQ(Red(place.x + x, place.y + y), i * 100 + sy * 3 + sx) << i << " at " << x << "," << y;
            }
        }
        // The lightmap's corners in its own coordinates land on its corners in the page.
        const float corner0[2] = {0, 0}, corner1[2] = {1, 1};
        float out0[2], out1[2];
        AtlasCoordinate(place, 3, 2, page.width, page.height, corner0, out0);
        AtlasCoordinate(place, 3, 2, page.width, page.height, corner1, out1);
        // Multiplying by the page's size turns the 0 to 1 coordinate back into texels. That
        // rounds, hence the comparison with a tolerance.
        EXPECT_FLOAT_EQ(out0[0] * page.width, static_cast<float>(place.x));
        EXPECT_FLOAT_EQ(out0[1] * page.height, static_cast<float>(place.y));
        EXPECT_FLOAT_EQ(out1[0] * page.width, static_cast<float>(place.x + 3));
        EXPECT_FLOAT_EQ(out1[1] * page.height, static_cast<float>(place.y + 2));
    }
}

const char kTexture[] = "textures/export/plate";
const uint32_t kLightmap = 0x040802;  // brightened seven times by the level: 0x1C380E

// Holds a folder with one quad level whose face has a lightmap but no surface image; a test that
// needs an image adds it. bsprender runs in that folder, so the tests can use relative names.
class ExportTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteBytes(dir_.File("quad.bsp"), QuadLevelBytes(kTexture, kLightmap))); }

    // Puts the level's name before the options. A test on another level calls RunBspRender itself.
    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "quad.bsp");
        return RunBspRender(args, dir_.path());
    }

    // Chooses the loader by the name's ending, as tinygltf has one for binary and one for text
    // files. A failure is reported here with the loader's message, and the result lets the caller
    // stop before it uses the model.
    bool Load(const std::string& name, tinygltf::Model* model) {
        tinygltf::TinyGLTF loader;
        std::string error, warning;
        const std::string path = dir_.File(name);
        // The length is checked first, as size() - 4 would wrap round for a shorter name.
        const bool ok = name.size() > 4 && name.substr(name.size() - 4) == ".glb"
                            ? loader.LoadBinaryFromFile(model, &error, &warning, path)
                            : loader.LoadASCIIFromFile(model, &error, &warning, path);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    TempDir dir_;
};

TEST_F(ExportTool, TheQuadCarriesItsImageAndItsBrightenedLightmap) {
    dir_.Put(std::string(kTexture) + ".tga", std::string());
    ASSERT_TRUE(WriteBytes(dir_.File(std::string(kTexture) + ".tga"), SolidTga(8, 8, 0x336699)));
    // Both forms go through the same checks; the .gltf additionally leaves its buffer and images
    // as separate files, which the listing at the end expects.
    for (const char* name : {"quad.glb", "quad.gltf"}) {
        SCOPED_TRACE(name);
        ToolRun run = Run({"--export", name});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        tinygltf::Model model;
        ASSERT_TRUE(Load(name, &model));
        ASSERT_EQ(model.meshes.size(), 1u);
        const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
        ASSERT_EQ(primitive.attributes.count("TEXCOORD_0"), 1u);
        ASSERT_EQ(primitive.attributes.count("TEXCOORD_1"), 1u);
        ASSERT_EQ(model.materials.size(), 1u);
        const tinygltf::Material& material = model.materials[0];
        EXPECT_EQ(material.name, kTexture);

        // The material names a texture, and the texture names its image as source; the two indices
        // aren't interchangeable.
        const int base = material.pbrMetallicRoughness.baseColorTexture.index;
        ASSERT_GE(base, 0);
        const tinygltf::Image& surface =
            model.images[static_cast<size_t>(model.textures[static_cast<size_t>(base)].source)];
        EXPECT_EQ(surface.width, 8);
        ASSERT_FALSE(surface.image.empty());
        // The three channels differ, so a swap of red and blue on the way would show.
        EXPECT_EQ(surface.image[0], 0x33);  // the TGA's colour, through PNG
        EXPECT_EQ(surface.image[1], 0x66);
        EXPECT_EQ(surface.image[2], 0x99);

        ASSERT_GE(material.occlusionTexture.index, 0);
        // The lightmap has its own set of coordinates, TEXCOORD_1; with the default of 0 it would
        // be spread like the surface image.
        EXPECT_EQ(material.occlusionTexture.texCoord, 1);
        const tinygltf::Image& atlas = model.images[static_cast<size_t>(
            model.textures[static_cast<size_t>(material.occlusionTexture.index)].source)];
        // Core glTF has no slot for a lightmap, so it sits in the occlusion slot and extras names
        // the image for readers that know better.
        EXPECT_EQ(material.extras.Get("lightmap").Get<std::string>(), atlas.name);
        // Each vertex's lightmap coordinate reads the lightmap's colour as the viewer draws it.
        const std::vector<float> uv = AccessorValues<float>(model, primitive.attributes.at("TEXCOORD_1"), 2);
        ASSERT_EQ(atlas.component, 4);
        for (size_t v = 0; v < uv.size(); v += 2) {
            const int x = static_cast<int>(uv[v] * atlas.width);
            const int y = static_cast<int>(uv[v + 1] * atlas.height);
            // A coordinate of exactly 1 would give an index one past the last texel, so the range
            // is asserted before the read.
            ASSERT_TRUE(x >= 0 && x < atlas.width && y >= 0 && y < atlas.height) << x << "," << y;
            const unsigned char* texel = &atlas.image[(static_cast<size_t>(y) * atlas.width + x) * 4];
            EXPECT_EQ((texel[0] << 16) | (texel[1] << 8) | texel[2], 0x1C380E);
        }
    }
    // The .gltf's files lie beside it, and nothing else was left there.
    std::set<std::string> entries;
    for (const std::string& entry : FolderEntries(dir_.path()))
        entries.insert(entry);
    // Slashes in a texture's name become underscores in its file's name, so the images need no
    // folders of their own.
    EXPECT_EQ(entries, (std::set<std::string>{"quad.bsp", "textures", "quad.glb", "quad.gltf", "quad.bin",
                                              "quad_0_textures_export_plate.png", "quad_1_lightmap_atlas_0.png"}));
}

TEST_F(ExportTool, AMissingTextureLeavesItsMaterialWithoutAnImage) {
    ToolRun run = Run({"--export", "quad.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    tinygltf::Model model;
    ASSERT_TRUE(Load("quad.glb", &model));
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorTexture.index, -1);
    EXPECT_GE(model.materials[0].occlusionTexture.index, 0);
    // The one image is the lightmap's atlas; the missing surface image leaves no entry behind.
    EXPECT_EQ(model.images.size(), 1u);
}

TEST_F(ExportTool, WithShadersATextureTakesItsShadersOneImage) {
    // The surface has no image under its own name, only a shader that points to another. The 4 x 4
    // green picture can thus have come only through the shader.
    dir_.Put("scripts/export.shader", std::string(kTexture) + "\n{\n\tqer_editorimage textures/export/editor\n}\n");
    dir_.Put("textures/export/editor.tga", std::string());
    ASSERT_TRUE(WriteBytes(dir_.File("textures/export/editor.tga"), SolidTga(4, 4, 0x00FF00)));
    ToolRun run = Run({"--shaders", "--export", "shaded.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    tinygltf::Model model;
    ASSERT_TRUE(Load("shaded.glb", &model));
    ASSERT_EQ(model.materials.size(), 1u);
    const int base = model.materials[0].pbrMetallicRoughness.baseColorTexture.index;
    ASSERT_GE(base, 0);
    const tinygltf::Image& image = model.images[static_cast<size_t>(model.textures[static_cast<size_t>(base)].source)];
    // The image is named after the surface's texture and not after the file that it was read from.
    EXPECT_EQ(image.name, kTexture);
    ASSERT_EQ(image.width, 4);
    EXPECT_EQ((image.image[0] << 16) | (image.image[1] << 8) | image.image[2], 0x00FF00);
}

TEST_F(ExportTool, ALightmapFromBesideTheLevelIsPackedAsItIsDrawn) {
    // The lump emptied, the face still names lightmap 0: with --external-lightmaps it comes from
    // quad/lm_0000.tga, an 8 x 8 image, brightened as the lump's would be.
    std::vector<uint8_t> bytes = QuadLevelBytes(kTexture, kLightmap);
    BspHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Only the length is cleared; the lump's old bytes stay in the file. The image beside the
    // level has another colour, so the check at the end also shows that those bytes weren't used.
    header.lumps[kLumpLightmaps].length = 0;
    std::memcpy(bytes.data(), &header, sizeof header);
    ASSERT_TRUE(WriteBytes(dir_.File("quad.bsp"), bytes));
    dir_.Put("quad/lm_0000.tga", std::string());
    ASSERT_TRUE(WriteBytes(dir_.File("quad/lm_0000.tga"), SolidTga(8, 8, 0x0A141E)));
    // The same level without the option, for contrast: its face then has no lightmap, and the
    // model no image at all.
    ASSERT_EQ(Run({"--export", "plain.glb"}).exitCode, 0);
    ToolRun run = Run({"--external-lightmaps", "--export", "lit.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    tinygltf::Model plain, lit;
    ASSERT_TRUE(Load("plain.glb", &plain));
    ASSERT_TRUE(Load("lit.glb", &lit));
    EXPECT_EQ(plain.materials.at(0).occlusionTexture.index, -1);
    EXPECT_TRUE(plain.images.empty());
    const int occlusion = lit.materials.at(0).occlusionTexture.index;
    ASSERT_GE(occlusion, 0);
    const tinygltf::Image& atlas = lit.images[static_cast<size_t>(lit.textures[static_cast<size_t>(occlusion)].source)];
    // The padded lightmap is 12 texels wide, and the page's next size up is 16.
    EXPECT_EQ(atlas.width, 16);  // 8 texels and 2 of padding on each side
    const std::vector<float> uv =
        AccessorValues<float>(lit, lit.meshes.at(0).primitives.at(0).attributes.at("TEXCOORD_1"), 2);
    ASSERT_FALSE(uv.empty());
    // One vertex is enough, since the image has a single colour.
    const int x = static_cast<int>(uv[0] * atlas.width);
    const int y = static_cast<int>(uv[1] * atlas.height);
    const unsigned char* texel = &atlas.image[(static_cast<size_t>(y) * atlas.width + x) * 4];
    // 0x0A, 0x14 and 0x1E times seven are 0x46, 0x8C and 0xD2.
    EXPECT_EQ((texel[0] << 16) | (texel[1] << 8) | texel[2], 0x468CD2);
}

TEST_F(ExportTool, RefusesWhatOutputRefusesAndLeavesItAlone) {
    // Sets out what an export must not replace or write through: folders, a pipe and a link to a
    // file that is to be kept.
    fs::create_directory(dir_.File("taken.glb"));
    fs::create_directory(dir_.File("side.bin"));
    ASSERT_EQ(::mkfifo(dir_.File("pipe.glb").c_str(), 0600), 0);
    dir_.Put("kept.glb", "kept");
    fs::create_symlink("kept.glb", dir_.File("link.glb"));
    const std::vector<std::string> before = FolderEntries(dir_.path());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 1 is for an output that can't be written, 2 for a command line that makes no
    // sense.
    const Case cases[] = {
        {{"--export", "taken.glb"}, 1},
        {{"--export", "pipe.glb"}, 1},
        {{"--export", "link.glb"}, 1},
        {{"--export", "level.obj"}, 1},
        {{"--export", "side.gltf"}, 1},  // its buffer file would be a folder
        {{"--export", "missing/level.glb"}, 1},
        {{"--export", "x.glb", "--export-scale", "0"}, 2},
        {{"--export", "x.glb", "--export-scale", "-2"}, 2},
        {{"--export", "x.glb", "--export-scale", "inf"}, 2},
        {{"--export-visible"}, 2},
        {{"--export", ""}, 2},
    };
    for (const Case& c : cases) {
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1];
        EXPECT_NE(run.err.find("bsprender: "), std::string::npos) << run.err;
        // Standard output stays empty on a refusal, so a script that reads it gets no figures from
        // a run that exported nothing.
        EXPECT_EQ(run.out, "") << c.args[1];
        const std::vector<std::string> after = FolderEntries(dir_.path());
        // Compared as sets, because the order of a folder's entries isn't fixed. Any partial or
        // temporary file would show up as an extra name.
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()),
                  std::set<std::string>(before.begin(), before.end()));
    }
    // The listing shows only the folder's top level, so a file left inside taken.glb has to be
    // looked for separately.
    EXPECT_TRUE(fs::is_empty(dir_.File("taken.glb")));
    // A link replaced by a regular file would keep its name and pass the comparison above.
    EXPECT_TRUE(fs::is_symlink(dir_.File("link.glb")));
}

TEST_F(ExportTool, ScaleMovesEveryVertexAndVisibleKeepsWhatThePoseSees) {
    ASSERT_EQ(Run({"--export", "full.glb"}).exitCode, 0);
    ASSERT_EQ(Run({"--export", "half.glb", "--export-scale", "0.5"}).exitCode, 0);
    tinygltf::Model full, half;
    ASSERT_TRUE(Load("full.glb", &full));
    ASSERT_TRUE(Load("half.glb", &half));
    // The return type is spelled out so that the accessor is returned by reference and not copied;
    // it stays valid as long as the model does.
    auto Bounds = [](const tinygltf::Model& model) -> const tinygltf::Accessor& {
        return model.accessors[static_cast<size_t>(model.meshes.at(0).primitives.at(0).attributes.at("POSITION"))];
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(Bounds(half).minValues[i], Bounds(full).minValues[i] * 0.5);
        EXPECT_DOUBLE_EQ(Bounds(half).maxValues[i], Bounds(full).maxValues[i] * 0.5);
    }
    // The quad's plane x = 0, y 40..80 and height z 50..70 become x = 0, y 50..70 and z -80..-40.
    EXPECT_EQ(Bounds(full).minValues, (std::vector<double>{0, 50, -80}));
    EXPECT_EQ(Bounds(full).maxValues, (std::vector<double>{0, 70, -40}));

    // The opening pose stands in cluster 0, which sees only itself: of the two leaves' faces, one.
    BspFixture::TwoLeaves().Write(dir_.File("two.bsp"));
    // A null option stands for the plain run, which keeps the faces of both leaves as two meshes.
    // The second run writes to the same name, so an existing regular file is replaced and not
    // refused.
    for (const auto& [option, meshes] : {std::pair<const char*, size_t>{nullptr, 2}, {"--export-visible", 1}}) {
        std::vector<std::string> args = {"two.bsp", "--export", "two.glb"};
        if (option != nullptr) args.push_back(option);
        ASSERT_EQ(RunBspRender(args, dir_.path()).exitCode, 0);
        tinygltf::Model model;
        ASSERT_TRUE(Load("two.glb", &model));
        EXPECT_EQ(model.meshes.size(), meshes) << (option != nullptr ? option : "whole level");
    }
}

}  // namespace
