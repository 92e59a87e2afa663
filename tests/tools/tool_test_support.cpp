/*
 * Runs the bsprender program as a child process and supplies the files that go into it and the
 * pictures that come out. A test typically writes a generated level and solid images into a
 * temporary folder, runs the program there, and decodes the PNG it wrote into 0xAARRGGBB words.
 * The child's output and error text pass through temporary files that are read back once it has
 * ended. Level records are copied as raw memory, so their struct layouts must equal the file
 * format.
 */
#include "tests/tools/tool_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bsp/bsp_records.h"

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Copies the object's bytes as they lie in memory, padding included, so T must be a plain record
// without pointers. Callers zero most records first so that unset fields are written as 0.
template <typename T>
void Append(std::vector<uint8_t>& bytes, const T& record) {
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

}  // namespace

// Blocks until the child ends. Sending its output to files instead of pipes means that a child
// that prints a lot cannot stall on a full pipe while the parent waits.
ToolRun RunBspRender(const std::vector<std::string>& args, const std::string& workingFolder, const ToolBounds& bounds) {
    ToolRun run;
    std::string program = std::string(BSPVIEW_BINARY_DIR) + "/bsprender";
    char outPattern[] = "/tmp/bsprender-out-XXXXXX";
    char errPattern[] = "/tmp/bsprender-err-XXXXXX";
    int outFd = ::mkstemp(outPattern);
    int errFd = ::mkstemp(errPattern);
    if (outFd < 0 || errFd < 0) {
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(program.data());
    // execv takes mutable char pointers, so the arguments are copied. argv points into these
    // strings, so `copies` must not grow or go out of scope before the exec.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // Everything that allocates is done before the fork; the child only makes system calls and
    // then execs.
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // Only the child changes folder, so the test program keeps its own. Exit code 126 stands
        // for a failed chdir and 127 for a failed exec; _exit leaves without flushing buffers
        // inherited from the test program.
        if (::chdir(workingFolder.c_str()) != 0) {
            ::_exit(126);
        }
        if (bounds.addressSpaceMb > 0) {
            // Megabytes to bytes: 512 << 20 is 536870912. The cast comes first so that the shift
            // is done in the wider type.
            const rlim_t bytes = static_cast<rlim_t>(bounds.addressSpaceMb) << 20;
            struct rlimit limit = {bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // The timer outlives exec.
        if (bounds.seconds > 0) ::alarm(bounds.seconds);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    const auto start = std::chrono::steady_clock::now();
    // wait4 reports the resource usage of this one child, where getrusage would merge all children
    // waited for so far.
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        // A child killed by a signal gets 128 plus its number, as in a shell: the alarm's SIGALRM
        // (14) gives 142. If the fork failed, the exit code keeps its default.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Linux gives ru_maxrss in kilobytes.
        run.peakKb = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(outFd);
    ::close(errFd);
    // Opening by name starts at offset 0, whatever position the child left on the shared
    // descriptors. It must come before the unlink.
    run.out = ReadWhole(outPattern);
    run.err = ReadWhole(errPattern);
    ::unlink(outPattern);
    ::unlink(errPattern);
    return run;
}

// Builds a minimal level in memory: one node, one leaf and one face, tied together by index 0.
// Each lump is filled on its own, and the header's offsets are worked out at the end.
std::vector<uint8_t> QuadLevelBytes(const std::string& textureName, uint32_t lightmapRgb) {
    std::vector<uint8_t> lumps[kLumpCount];

    const char entities[] = "{\n\"classname\" \"worldspawn\"\n}\n";
    // sizeof counts the terminating null, so the lump is 30 bytes long and its text ends properly.
    lumps[kLumpEntities].assign(entities, entities + sizeof entities);

    BspTexture texture;
    std::memset(&texture, 0, sizeof texture);
    // The record was zeroed and the copy stops one short of the field, so a long name is cut but
    // still null-terminated.
    std::strncpy(texture.name, textureName.c_str(), sizeof texture.name - 1);
    Append(lumps[kLumpTextures], texture);

    BspPlane plane = {{1.0f, 0.0f, 0.0f}, 0.0f};
    Append(lumps[kLumpPlanes], plane);

    BspNode node;
    std::memset(&node, 0, sizeof node);
    node.plane = 0;
    // A negative child is a leaf, numbered -(leaf + 1), so -1 is leaf 0. Both sides lead there,
    // and a camera on either side of the plane is in cluster 0.
    node.children[0] = -1;
    node.children[1] = -1;
    node.mins[0] = node.mins[1] = node.mins[2] = -1000;
    node.maxs[0] = node.maxs[1] = node.maxs[2] = 1000;
    Append(lumps[kLumpNodes], node);

    BspLeaf leaf;
    std::memset(&leaf, 0, sizeof leaf);
    leaf.cluster = 0;
    leaf.firstLeafFace = 0;
    leaf.leafFaceCount = 1;
    leaf.mins[0] = leaf.mins[1] = leaf.mins[2] = -1000;
    leaf.maxs[0] = leaf.maxs[1] = leaf.maxs[2] = 1000;
    Append(lumps[kLumpLeaves], leaf);

    int32_t leafFace = 0;
    Append(lumps[kLumpLeafFaces], leafFace);

    // The pairs are y and z; x is 0, which puts the quad in the plane above, 40 units wide and 20
    // high.
    const float corners[4][2] = {{40.0f, 50.0f}, {80.0f, 50.0f}, {80.0f, 70.0f}, {40.0f, 70.0f}};
    for (const auto& corner : corners) {
        BspVertex vertex;
        std::memset(&vertex, 0, sizeof vertex);
        vertex.position[0] = 0.0f;
        vertex.position[1] = corner[0];
        vertex.position[2] = corner[1];
        // Maps the quad onto the whole image: y 40 gives 0 and y 80 gives 1, while z 50 gives 0
        // and z 70 gives 1.
        vertex.textureCoord[0] = (corner[0] - 40.0f) / 40.0f;
        vertex.textureCoord[1] = (corner[1] - 50.0f) / 20.0f;
        // All corners sample the centre of the lightmap, so the light is the same across the face.
        vertex.lightmapCoord[0] = 0.5f;
        vertex.lightmapCoord[1] = 0.5f;
        vertex.normal[0] = 1.0f;
        std::memset(vertex.color, 255, sizeof vertex.color);
        Append(lumps[kLumpVertices], vertex);
    }
    // Both windings, so the quad shows whichever way the culling faces.
    const int32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    for (int32_t index : indices) {
        Append(lumps[kLumpMeshIndices], index);
    }

    BspFace face;
    std::memset(&face, 0, sizeof face);
    face.texture = 0;
    face.effect = -1;
    // Type 1 is a flat polygon, drawn from its mesh indices: 12 of them make four triangles, two
    // for each winding.
    face.type = 1;
    face.firstVertex = 0;
    face.vertexCount = 4;
    face.firstMeshIndex = 0;
    face.meshIndexCount = 12;
    face.lightmap = 0;
    face.normal[0] = 1.0f;
    Append(lumps[kLumpFaces], face);

    // Three bytes a texel, red first, fill exactly one lightmap.
    for (int i = 0; i < kLightmapBytes / 3; ++i) {
        lumps[kLumpLightmaps].push_back(static_cast<uint8_t>(lightmapRgb >> 16));
        lumps[kLumpLightmaps].push_back(static_cast<uint8_t>(lightmapRgb >> 8));
        lumps[kLumpLightmaps].push_back(static_cast<uint8_t>(lightmapRgb));
    }

    int32_t visHeader[2] = {1, 1};  // one cluster, one byte a row
    Append(lumps[kLumpVisibility], visHeader);
    // Bit 0 is set: cluster 0 sees itself. Without it the only leaf could be culled.
    lumps[kLumpVisibility].push_back(0x01);

    BspHeader header;
    std::memcpy(header.magic, "IBSP", 4);
    header.version = 46;
    std::vector<uint8_t> body;
    // Lump offsets count from the start of the file, so the first lump follows the header.
    int32_t offset = sizeof(BspHeader);
    for (int i = 0; i < kLumpCount; ++i) {
        header.lumps[i].offset = offset;
        header.lumps[i].length = static_cast<int32_t>(lumps[i].size());
        body.insert(body.end(), lumps[i].begin(), lumps[i].end());
        offset += header.lumps[i].length;
        // Starts each lump on a multiple of four. The 9-byte visibility lump gets 3 bytes of
        // padding, which its recorded length leaves out.
        while (offset % 4 != 0) {
            body.push_back(0);
            ++offset;
        }
    }
    std::vector<uint8_t> bytes(sizeof header + body.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, body.data(), body.size());
    return bytes;
}

// Replaces an existing file; the folder must exist already. If the file cannot be opened, the
// write does nothing and the stream converts to false.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The 18-byte header stores sizes low byte first: a width of 300 becomes 0x2C, 0x01. An 8 x 8
// image takes 18 + 192 = 210 bytes.
std::vector<uint8_t> SolidTga(int width, int height, uint32_t rgb) {
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<uint8_t>(width);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = 24;
    for (int i = 0; i < width * height; ++i) {
        bytes.push_back(static_cast<uint8_t>(rgb));        // blue
        bytes.push_back(static_cast<uint8_t>(rgb >> 8));   // green
        bytes.push_back(static_cast<uint8_t>(rgb >> 16));  // red
    }
    return bytes;
}

bool ReadPng(const std::string& path, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // This step reads only the PNG's header. The output format has to be chosen between it and the
    // finish call, which converts the pixels to that format.
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    png.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: a little-endian 0xAARRGGBB word
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // The buffer must have its full size before libpng writes into it; the row stride of 0 passed
    // below means rows packed without gaps.
    image.argb.assign(static_cast<size_t>(png.width) * png.height, 0);
    bool ok = png_image_finish_read(&png, nullptr, image.argb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// The names come in no particular order, so callers that compare lists need to sort them.
// Subfolders are listed but not entered.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string WithoutNoImagesLine(const std::string& err) {
    std::string kept;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // Steps past the line break so that it stays with its line; a last line without one runs
        // to the end of the text. Either way `end` is beyond `start`, so the loop ends.
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        if (line.find(": none of its images was found under ") == std::string::npos) kept += line;
        start = end;
    }
    return kept;
}

uint32_t RenderedMiddle(const std::vector<std::string>& options, const std::string& level, const std::string& folder,
                        std::string* err) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {level, "-o", folder + "/out.png"});
    ToolRun run = RunBspRender(args, folder);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The run goes
    // on after a failure, so the return below checks the exit code again.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (err != nullptr) *err = run.err;
    Image image;
    // Alpha is masked off the centre pixel of an 800 x 600 picture. On failure the result is
    // 0xDEAD, a value the callers' expected colours should not use.
    return run.exitCode == 0 && ReadPng(folder + "/out.png", image) ? image.At(400, 300) & 0xFFFFFF : 0xDEAD;
}
