/*
 * Checks the loading of TGA and JPEG images into textures, from files and from memory, on a fake
 * device whose texels can be read back. A typical test encodes a picture of four coloured
 * quadrants, stores it through Write, hands the path to Load and samples texels near the corners,
 * which exposes flips, swapped channels and wrong scaling. JPEG colours go through Near, which
 * allows for loss. Textures are released in the test body, before TearDown looks for live ones,
 * while the files stay until TearDown deletes them. Files that are refused must fail without a
 * texture being created.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/d3dx/fake_device.h"
#include "tests/d3dx/image_fixtures.h"

namespace d3dx_test {
namespace {

// Shifts 0, 8, 16 and 24 pick blue, green, red and alpha of an ARGB colour.
uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Colours compared channel by channel, for lossy JPEG.
::testing::AssertionResult Near(uint32_t expected, uint32_t actual, int tolerance) {
    // Alpha is compared too, and the first channel out of range decides. With tolerance 8,
    // FFFF0000 against FFF80304 differs by -4, -3, 7 and 0 and passes; a red of F6 would differ by
    // 9 and fail.
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int(Channel(expected, shift)) - int(Channel(actual, shift));
        if (d > tolerance || d < -tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "expected %08X, got %08X", expected, actual);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class TextureFromFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& p : paths_)
            std::remove(p.c_str());
        // A texture still alive here means that a test did not release it, or left early through a
        // failed ASSERT.
        EXPECT_EQ(FakeTexture::live, 0);
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = TempPath(name);
        WriteFile(path, bytes);
        // Remembered for TearDown, so the file is removed even when the load or a later check
        // fails.
        paths_.push_back(path);
        return path;
    }

    // Loads a file; the caller owns the texture through the returned pointer's Release.
    FakeTexture* Load(const std::string& path, HRESULT* hr = nullptr) {
        // Starts as a non-null marker, so the null check below proves that a failing call clears
        // the caller's pointer.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        const HRESULT result = D3DXCreateTextureFromFileA(&device_, path.c_str(), &texture);
        if (hr) *hr = result;
        if (result < 0) {
            EXPECT_EQ(texture, nullptr);
            return nullptr;
        }
        // The downcast holds because device_ is the fake device, whose textures are FakeTexture
        // objects.
        return static_cast<FakeTexture*>(texture);
    }

    FakeDevice device_;
    std::vector<std::string> paths_;
};

struct TgaCase {
    // Used both as the file name and as the test name, so it must be unique and made of letters,
    // digits and underscores only.
    const char* name;
    TgaOptions options;
    bool alpha;  // the texture format carries alpha
    // Expected texel of each quadrant: top left, top right, bottom left, bottom right.
    uint32_t expected[4];
};

// Joins the fixture to the parameter interface, so that one test body can use Write and Load as
// well as GetParam.
class TgaVariantTest : public TextureFromFileTest, public ::testing::WithParamInterface<TgaCase> {};

TEST_P(TgaVariantTest, LoadsUprightWithItsColoursAndFormat) {
    const TgaCase& c = GetParam();
    FakeTexture* texture = Load(Write(std::string(c.name) + ".tga", EncodeTga(Quadrants(8, 4), c.options)));
    ASSERT_NE(texture, nullptr);
    // The format has to follow the alpha flag of the case: an image without usable alpha gets
    // X8R8G8B8.
    EXPECT_EQ(texture->format, c.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->pool, D3DPOOL_MANAGED);
    ASSERT_EQ(texture->levels.size(), 4u);  // 8x4, 4x2, 2x1, 1x1
    // The four corner texels of the 8x4 level, one per quadrant. The expected order is the same
    // for every origin, so a file stored bottom up or right to left must come out upright.
    EXPECT_EQ(texture->At(0, 0, 0), c.expected[0]);
    EXPECT_EQ(texture->At(0, 7, 0), c.expected[1]);
    EXPECT_EQ(texture->At(0, 0, 3), c.expected[2]);
    EXPECT_EQ(texture->At(0, 7, 3), c.expected[3]);
    texture->Release();
}

// In the order of the quadrants: top left, top right, bottom left, bottom right.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
// Takes the origin before the palette depth, unlike the fields of TgaOptions, so that most cases
// can leave out the last two arguments.
constexpr TgaOptions Tga(int type, int bits, TgaOrigin origin, int paletteBits = 24, int alphaBits = -1) {
    return TgaOptions{type, bits, paletteBits, origin, alphaBits};
}

// Image types 1, 2 and 3 are colour-mapped, true-colour and grey; 9, 10 and 11 are the same with
// run-length coding. Where alpha survives, the quadrants carry FF, C0, 80 and 40; with a single
// alpha bit, 80 becomes FF and 40 becomes 00. Cases without alpha read back as opaque. Grey turns
// red, green and blue alike into 0x55, since 255 / 3 = 85, so those cases cannot tell the three
// apart and only white stands out.
INSTANTIATE_TEST_SUITE_P(
    Variants, TgaVariantTest,
    ::testing::Values(
        TgaCase{"rgb24_bottom_up", Tga(2, 24, TgaOrigin::BottomLeft), false, {kRed, kGreen, kBlue, kWhite}},
        TgaCase{"rgb24_top_down", Tga(2, 24, TgaOrigin::TopLeft), false, {kRed, kGreen, kBlue, kWhite}},
        TgaCase{"rgb24_right_to_left", Tga(2, 24, TgaOrigin::BottomRight), false, {kRed, kGreen, kBlue, kWhite}},
        TgaCase{"rgba32_bottom_up",
                Tga(2, 32, TgaOrigin::BottomLeft),
                true,
                {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0x40FFFFFFu}},
        TgaCase{"rgba32_top_down",
                Tga(2, 32, TgaOrigin::TopLeft),
                true,
                {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0x40FFFFFFu}},
        TgaCase{"rgb16_alpha_bit",
                Tga(2, 16, TgaOrigin::BottomLeft, 24, 1),
                true,
                {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00FFFFFFu}},
        TgaCase{"grey8", Tga(3, 8, TgaOrigin::BottomLeft), false, {0xFF555555u, 0xFF555555u, 0xFF555555u, kWhite}},
        TgaCase{"rle_rgb24", Tga(10, 24, TgaOrigin::BottomLeft), false, {kRed, kGreen, kBlue, kWhite}},
        TgaCase{"rle_rgba32_top_down",
                Tga(10, 32, TgaOrigin::TopLeft),
                true,
                {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0x40FFFFFFu}},
        TgaCase{"rle_grey8_top_down",
                Tga(11, 8, TgaOrigin::TopLeft),
                false,
                {0xFF555555u, 0xFF555555u, 0xFF555555u, kWhite}},
        TgaCase{"mapped8_pal24", Tga(1, 8, TgaOrigin::BottomLeft), false, {kRed, kGreen, kBlue, kWhite}},
        TgaCase{"mapped8_pal32_top_down",
                Tga(1, 8, TgaOrigin::TopLeft, 32),
                true,
                {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0x40FFFFFFu}},
        TgaCase{"rle_mapped8", Tga(9, 8, TgaOrigin::BottomLeft), false, {kRed, kGreen, kBlue, kWhite}}),
    [](const ::testing::TestParamInfo<TgaCase>& info) { return std::string(info.param.name); });

TEST_F(TextureFromFileTest, BaselineAndProgressiveJpegLoadOpaqueWithFullMipChain) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(64, 32), progressive);
        FakeTexture* texture = Load(Write(progressive ? "p.jpg" : "b.jpg", jpeg));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, D3DFMT_X8R8G8B8);
        // 64, 32, 16, 8, 4, 2 and 1 wide: seven levels, the last at index 6.
        ASSERT_EQ(texture->levels.size(), 7u);
        // Samples lie two texels in from the corners, well away from the borders at x = 32 and y =
        // 16, where JPEG loss mixes neighbouring colours.
        EXPECT_TRUE(Near(kRed, texture->At(0, 2, 2), 8));
        EXPECT_TRUE(Near(kGreen, texture->At(0, 61, 2), 8));
        EXPECT_TRUE(Near(kBlue, texture->At(0, 2, 29), 8));
        EXPECT_TRUE(Near(kWhite, texture->At(0, 61, 29), 8));
        // Every level was written, and the 1x1 level is the mean of the whole image.
        for (const FakeTexture::Level& level : texture->levels)
            EXPECT_EQ(level.locks, 1);
        // In each colour channel two of the four quadrants are 255 and two are 0, so the mean is
        // 127.5, about 0x80; alpha stays FF.
        EXPECT_TRUE(Near(0xFF808080u, texture->At(6, 0, 0), 4));
        texture->Release();
    }
}

TEST_F(TextureFromFileTest, NonPowerOfTwoImagesAreStretchedToTheNextPowerOfTwo) {
    const Picture picture = Quadrants(100, 60);
    TgaOptions top;
    top.origin = TgaOrigin::TopLeft;
    // Both formats run through the same checks, so the stretching must not depend on the decoder.
    for (const std::string& path :
         {Write("np2.jpg", EncodeJpeg(picture, false)), Write("np2.tga", EncodeTga(picture, top))}) {
        SCOPED_TRACE(path);
        FakeTexture* texture = Load(path);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->levels.size(), 8u);
        EXPECT_EQ(texture->levels[0].width, 128u);
        EXPECT_EQ(texture->levels[0].height, 64u);
        EXPECT_EQ(texture->levels[7].width, 1u);
        EXPECT_EQ(texture->levels[7].height, 1u);
        // The image fills the texture: corners and the quadrant boundary follow it.
        EXPECT_TRUE(Near(kRed, texture->At(0, 0, 0), 8));
        // The borders at x = 50 and y = 30 move to 50 * 128 / 100 = 64 and 30 * 64 / 60 = 32.
        // Texels 60 and 68 lie four to either side of the first, clear of the blend that filtering
        // makes there. An image merely padded to 128x64 would have its border at 50 and fail here.
        EXPECT_TRUE(Near(kRed, texture->At(0, 60, 28), 8));
        EXPECT_TRUE(Near(kGreen, texture->At(0, 68, 2), 8));
        EXPECT_TRUE(Near(kWhite, texture->At(0, 127, 63), 8));
        texture->Release();
    }
}

TEST_F(TextureFromFileTest, FilesAreRecognisedByContentNotByName) {
    TgaOptions top;
    top.origin = TgaOrigin::TopLeft;
    FakeTexture* tga = Load(Write("really_tga.jpg", EncodeTga(Quadrants(4, 4), top)));
    FakeTexture* jpeg = Load(Write("really_jpeg.tga", EncodeJpeg(Quadrants(16, 16), false)));
    ASSERT_NE(tga, nullptr);
    ASSERT_NE(jpeg, nullptr);
    // An exact match is possible because TGA is lossless; the JPEG below needs a tolerance.
    EXPECT_EQ(tga->At(0, 0, 0), kRed);
    EXPECT_TRUE(Near(kRed, jpeg->At(0, 1, 1), 8));
    tga->Release();
    jpeg->Release();
}

TEST_F(TextureFromFileTest, WindowsStylePathsFindTheFile) {
    const std::string path = Write("dir_sep.tga", EncodeTga(Quadrants(4, 4), TgaOptions{}));
    std::string windows = path;
    // Only the last separator is changed, so the path mixes both kinds and the directory part
    // stays as it was.
    windows[windows.rfind('/')] = '\\';
    FakeTexture* texture = Load(windows);
    ASSERT_NE(texture, nullptr);
    texture->Release();
}

TEST_F(TextureFromFileTest, BadFilesFailWithoutMakingATexture) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(64, 64), false);
    const std::vector<uint8_t> progressive = EncodeJpeg(Quadrants(64, 64), true);
    const std::vector<uint8_t> tga = EncodeTga(Quadrants(16, 16), TgaOptions{});
    TgaOptions rleOptions;
    // Type 10 is run-length coded true colour, needed for the truncated run case below.
    rleOptions.imageType = 10;
    const std::vector<uint8_t> rle = EncodeTga(Quadrants(16, 16), rleOptions);

    // Keeps the 18-byte header and three bytes of data, so the size claimed next has almost
    // nothing behind it.
    std::vector<uint8_t> hugeTga(tga.begin(), tga.begin() + 21);
    // Width sits in bytes 12 and 13 and height in 14 and 15, low byte first.
    hugeTga[12] = hugeTga[13] = hugeTga[14] = hugeTga[15] = 0xFF;  // 65535 x 65535
    std::vector<uint8_t> wideTga = tga;
    // Only the high byte changes. The low byte is still 0x10 from the width of 16, which gives
    // 0x2110 = 8464.
    wideTga[13] = 0x21;  // 8464 wide: over the largest texture
    std::vector<uint8_t> badType = tga;
    // Byte 2 is the image type, and 4 is not one that TGA defines.
    badType[2] = 4;
    std::vector<uint8_t> badDepth = tga;
    // Byte 16 is the number of bits per pixel.
    badDepth[16] = 12;
    std::vector<uint8_t> zeroWidth = tga;
    zeroWidth[12] = zeroWidth[13] = 0;
    // Unlike the patched TGA headers, this becomes a complete, well-formed JPEG, so its width is
    // the only ground for refusal.
    Picture wide{9000, 8, std::vector<uint32_t>(9000 * 8, kRed)};
    const std::string directory = TempPath("a_directory");
    // Not made by Write, so TearDown does not know of it and the test removes it itself. The
    // checks in between are EXPECTs, which do not leave the test early.
    mkdir(directory.c_str(), 0700);

    // Truncated files are cut at several depths: inside the headers, partway through the data, and
    // one byte short of the end, where a loader that ignores a short read would still succeed.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(300, 0x5A)},
        {"jpeg_magic_only", {0xFF, 0xD8, 0xFF, 0xE0}},
        {"jpeg_truncated", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"jpeg_progressive_truncated",
         std::vector<uint8_t>(progressive.begin(), progressive.begin() + progressive.size() * 2 / 3)},
        {"jpeg_header_only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200)},
        {"jpeg_too_wide", EncodeJpeg(wide, false, 50)},
        {"tga_header_only", std::vector<uint8_t>(tga.begin(), tga.begin() + 18)},
        {"tga_truncated", std::vector<uint8_t>(tga.begin(), tga.end() - 1)},
        {"tga_rle_truncated", std::vector<uint8_t>(rle.begin(), rle.end() - 1)},
        {"tga_huge", hugeTga},
        {"tga_too_wide", wideTga},
        {"tga_bad_type", badType},
        {"tga_bad_depth", badDepth},
        {"tga_zero_width", zeroWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a failure code left by the case before cannot pass for this one.
        HRESULT hr = S_OK;
        EXPECT_EQ(Load(Write(c.name, c.bytes), &hr), nullptr);
        EXPECT_LT(hr, 0);
    }
    HRESULT hr = S_OK;
    EXPECT_EQ(Load(TempPath("does_not_exist.jpg"), &hr), nullptr);
    EXPECT_LT(hr, 0);
    // On Linux a directory can be opened for reading and fails only when read, so a successful
    // open is not enough.
    EXPECT_EQ(Load(directory, &hr), nullptr);
    EXPECT_LT(hr, 0);
    rmdir(directory.c_str());
    // Stricter than the live count in TearDown: a texture created and then released on the way to
    // failing would also be caught.
    EXPECT_EQ(device_.texturesCreated, 0);

    IDirect3DTexture9* texture = nullptr;
    EXPECT_LT(D3DXCreateTextureFromFileA(nullptr, "x.jpg", &texture), 0);
    EXPECT_LT(D3DXCreateTextureFromFileA(&device_, nullptr, &texture), 0);
    EXPECT_LT(D3DXCreateTextureFromFileA(&device_, "x.jpg", nullptr), 0);
}

// A body damaged after a sound header still gives a texture: what decodes shows, the rest is grey.
TEST_F(TextureFromFileTest, CorruptJpegBodyStillGivesATexture) {
    std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(64, 64), false);
    size_t scan = 0;
    // Finds the FF DA marker that starts the scan. The headers before it must stay intact, or the
    // file would be refused instead of decoded in part.
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    // Halfway through the scan, so the upper rows of this baseline image still decode.
    const size_t from = scan + (jpeg.size() - scan) / 2;
    // Overwrites with a fixed pattern, which keeps the result the same on every run, and stops
    // before the last two bytes, where the end marker FF D9 is put back.
    for (size_t i = from; i < jpeg.size() - 2; ++i)
        jpeg[i] = uint8_t(i * 37);
    jpeg[jpeg.size() - 2] = 0xFF;
    jpeg[jpeg.size() - 1] = 0xD9;
    FakeTexture* texture = Load(Write("corrupt.jpg", jpeg));
    ASSERT_NE(texture, nullptr);
    // Only the top left is checked, since it is decoded before the damage begins.
    EXPECT_TRUE(Near(kRed, texture->At(0, 2, 2), 8));
    texture->Release();
}

TEST_F(TextureFromFileTest, DeviceFillsTheLevelsWhenItChooses) {
    // Must be set before the load, as it decides whether the levels are filled during the call or
    // later.
    device_.deferFills = true;
    FakeTexture* texture = Load(Write("deferred.tga", EncodeTga(Quadrants(8, 8), TgaOptions{})));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->levels[0].locks, 0);
    // The placeholder shows that the texture was handed out before its texels were written.
    EXPECT_EQ(texture->At(0, 0, 0), 0xDEADBEEFu);
    // The fill runs after Load has returned, so whatever it needs must outlive that call.
    device_.CompleteDeferredFills();
    EXPECT_EQ(texture->levels[0].locks, 1);
    EXPECT_EQ(texture->At(0, 0, 0), kRed);
    texture->Release();
}

// Bytes handed over in memory follow the file rules: the same image, the same refusals.
TEST_F(TextureFromFileTest, ImagesInMemoryLoadLikeFiles) {
    TgaOptions top;
    top.origin = TgaOrigin::TopLeft;
    const std::vector<uint8_t> tga = EncodeTga(Quadrants(100, 60), top);
    const std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(64, 32), true);
    for (const std::vector<uint8_t>* bytes : {&tga, &jpeg}) {
        IDirect3DTexture9* made = nullptr;
        // Starts null here because success is required; the marker pointer is kept for the
        // refusals below.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(&device_, bytes->data(), UINT(bytes->size()), &made), D3D_OK);
        FakeTexture* fromMemory = static_cast<FakeTexture*>(made);
        FakeTexture* fromFile = Load(Write(bytes == &tga ? "mem.tga" : "mem.jpg", *bytes));
        ASSERT_NE(fromFile, nullptr);
        // An ASSERT, because the loop indexes both lists by the length of one.
        ASSERT_EQ(fromMemory->levels.size(), fromFile->levels.size());
        for (size_t i = 0; i < fromFile->levels.size(); ++i)
            EXPECT_EQ(fromMemory->levels[i].texels, fromFile->levels[i].texels) << "level " << i;
        fromMemory->Release();
        fromFile->Release();
    }

    const std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    const std::vector<uint8_t> garbage(300, 0x5A);
    // Non-null again, to show that the first refusal sets it to null.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_LT(D3DXCreateTextureFromFileInMemory(&device_, truncated.data(), UINT(truncated.size()), &texture), 0);
    EXPECT_EQ(texture, nullptr);
    EXPECT_LT(D3DXCreateTextureFromFileInMemory(&device_, garbage.data(), UINT(garbage.size()), &texture), 0);
    // The data is good but the size is 0; the next call has a size but no data.
    EXPECT_LT(D3DXCreateTextureFromFileInMemory(&device_, tga.data(), 0, &texture), 0);
    EXPECT_LT(D3DXCreateTextureFromFileInMemory(&device_, nullptr, 10, &texture), 0);
    EXPECT_LT(D3DXCreateTextureFromFileInMemory(nullptr, tga.data(), UINT(tga.size()), &texture), 0);
    EXPECT_LT(D3DXCreateTextureFromFileInMemory(&device_, tga.data(), UINT(tga.size()), nullptr), 0);
    // Two images, each loaded once from memory and once from a file, make four; the refusals must
    // add none.
    EXPECT_EQ(device_.texturesCreated, 4);
}

}  // namespace
}  // namespace d3dx_test
