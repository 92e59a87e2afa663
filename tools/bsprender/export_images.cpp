/*
 * Finds the image file behind a level's texture record and turns image bytes into JPEG or PNG held
 * in memory. ReadTextureFile settles which name to read, trying the record's name and the images
 * its shader names, and hands back raw file bytes. A caller passes those to ToGltfImage, which
 * keeps JPEG and PNG bytes and sends decoded texels through EncodePngRgba. Failure is reported by
 * a false return at each step.
 */
#include "tools/bsprender/export_images.h"

#include <png.h>

#include <cstring>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/game_data.h"
#include "extensions/gamedata/shader_script.h"
#include "platform/linux/d3dx/image_decode.h"

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool EndsWithImageExtension(const std::string& name) {
    // A shorter name would put the start of the four-character tail before the string.
    if (name.size() < 4) return false;
    const std::string tail = FoldDataName(name.data() + name.size() - 4, 4);
    return tail == ".jpg" || tail == ".tga";
}

bool ReadConfined(const std::string& name, const BspLevel& level, std::vector<uint8_t>* bytes) {
    // The name check comes first, so a name that fails it is never read; kMaxImageMemberBytes caps
    // the size asked for.
    return IsNameInsideData(name.c_str()) && ReadDataFile(name.c_str(), level.extensions, kMaxImageMemberBytes, bytes);
}

// A shader's one image, tried as the level load tries it: as named, then with the other of .jpg and
// .tga (or, without an extension, with each).
bool ReadShaderImage(const BspLevel& level, const std::string& name, std::vector<uint8_t>* bytes) {
    std::string key = name;
    // Shaders are looked up without an image extension: "textures/a/b.tga" is sought as
    // "textures/a/b", folded like the name tails above.
    if (EndsWithImageExtension(key)) key.resize(key.size() - 4);
    const ShaderTable& shaders = FoldersOf(level.extensions).ForCurrentFolder(level.extensions.archives).Shaders();
    auto found = shaders.find(FoldDataName(key.data(), key.size()));
    if (found == shaders.end()) return false;
    // The editor image and its alternatives are exhausted before the stage image is tried.
    for (const std::string* image : {&found->second.editorImage, &found->second.stageImage}) {
        if (image->empty()) continue;
        std::vector<std::string> candidates;
        if (EndsWithImageExtension(*image)) {
            const std::string stem = image->substr(0, image->size() - 4);
            const bool jpg = FoldDataName(image->data() + image->size() - 4, 4) == ".jpg";
            // "a.jpg" gives "a.jpg", "a.tga"; a plain "a" gives "a.jpg", "a.tga", "a".
            candidates = {*image, stem + (jpg ? ".tga" : ".jpg")};
        } else {
            candidates = {*image + ".jpg", *image + ".tga", *image};
        }
        for (const std::string& candidate : candidates) {
            if (ReadConfined(candidate, level, bytes)) return true;
        }
    }
    return false;
}

}  // namespace

bool EncodePngRgba(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png) {
    if (rgba == nullptr || width <= 0 || height <= 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    image.flags = PNG_IMAGE_FLAG_FAST;  // an export is read once by the tool it goes to: speed over size
    png_alloc_size_t size = 0;
    // With no memory given, libpng only reports the size needed; a row stride of 0 means tightly
    // packed rows.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) == 0 || size == 0) {
        png_image_free(&image);
        return false;
    }
    png->resize(size);
    const bool ok = png_image_write_to_memory(&image, png->data(), &size, 0, rgba, 0, nullptr) != 0;
    png_image_free(&image);
    // The second call sets size to the bytes written, so the vector is cut to that, or emptied on
    // failure.
    png->resize(ok ? size : 0);
    return ok;
}

bool ToGltfImage(std::vector<uint8_t> bytes, EncodedImage* image) {
    // PNG is recognised before the probe because its bytes need no decoding; the size test keeps
    // memcmp from reading past a short or empty file.
    if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
        image->mimeType = "image/png";
        image->bytes = std::move(bytes);
        return true;
    }
    platform::d3dx::ImageInfo info;
    if (!platform::d3dx::ProbeImage(bytes.data(), bytes.size(), &info)) return false;
    if (info.kind == platform::d3dx::ImageKind::Jpeg) {
        image->mimeType = "image/jpeg";
        image->bytes = std::move(bytes);
        return true;
    }
    // Texels come as 0xAARRGGBB words; PNG wants R, G, B, A bytes.
    std::vector<uint32_t> texels(static_cast<size_t>(info.width) * info.height);
    platform::d3dx::DecodeImage(bytes.data(), bytes.size(), info, texels.data());
    std::vector<uint8_t> rgba(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(texels[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(texels[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(texels[i]);
        // With alpha, 0x80FF4020 becomes FF 40 20 80; without it the last byte is 255, so the
        // image stays opaque.
        rgba[i * 4 + 3] = info.hasAlpha ? static_cast<uint8_t>(texels[i] >> 24) : 255;
    }
    image->mimeType = "image/png";
    return EncodePngRgba(rgba.data(), info.width, info.height, &image->bytes);
}

bool ReadTextureFile(const BspLevel& level, int32_t record, std::vector<uint8_t>* bytes) {
    // The null texture test limits this to records whose texture loaded, as well as guarding the
    // index.
    if (record < 0 || record >= level.textureCount || level.textures == nullptr || level.textures[record] == nullptr) {
        return false;
    }
    const char* field = level.textureRecords[record].name;
    // The name is a fixed-size field; without a terminator inside it, building the string would
    // read past its end.
    if (std::memchr(field, '\0', sizeof level.textureRecords[record].name) == nullptr) return false;
    // The load wrote the extension it found into the name: the record's own image comes first.
    const std::string name(field);
    return (EndsWithImageExtension(name) && ReadConfined(name, level, bytes)) ||
           (level.extensions.shaders && ReadShaderImage(level, name, bytes)) || ReadConfined(name, level, bytes);
}
