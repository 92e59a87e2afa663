/*
 * Tests the smaller services behind the Win32 calls: the clock, the current directory, stock
 * handles, menu and icon resources, and the open-file dialog. The clock and the dialog have hooks,
 * which the tests set to a lambda and set back to null before the captured variables go away.
 * Icons are followed from the resource bytes through DecodeIcoFile to pixels, and damaged copies
 * of the same bytes must be refused. The dialog's filter text is checked in two steps, first
 * single patterns, then whole lists.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/linux/win32/file_dialog.h"
#include "platform/linux/win32/icon_image.h"
#include "platform/linux/resource_table.h"
#include "platform/linux/win32_testing.h"
#include "platform/win32_api.h"
#include "resources/resource.h"

namespace {

TEST(TimeGetTime, HookedClockAndDifferencesModuloTwoToThe32) {
    DWORD now = 0xFFFFFFF0u;
    platform::SetTimeSource([&now] { return now; });
    DWORD start = timeGetTime();
    now += 0x20;  // wraps past zero
    DWORD end = timeGetTime();
    EXPECT_EQ(end, 0x10u);
    // 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10; unsigned subtraction wraps the same way, so
    // 0x10 - 0xFFFFFFF0 still gives 0x20.
    EXPECT_EQ(static_cast<DWORD>(end - start), 0x20u);
    platform::SetTimeSource(nullptr);

    DWORD a = timeGetTime();
    usleep(20000);
    DWORD elapsed = timeGetTime() - a;
    // 19 and not 20 leaves room for readings cut to whole milliseconds; the upper bound is wide
    // for a busy machine.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(GetCurrentDirectory, FillsTheBufferOrAsksForTheSizeNeeded) {
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    DWORD length = static_cast<DWORD>(std::strlen(expected));

    // A size of 0 only asks: the answer counts the NUL, while a successful call returns the length
    // without it.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), length + 1);
    std::string small(length, 'x');
    EXPECT_EQ(GetCurrentDirectoryA(length, small.data()), length + 1) << "no room for the NUL";
    EXPECT_EQ(small, std::string(length, 'x')) << "a too-small buffer is left alone";

    char buffer[MAX_PATH + 4096] = {};
    EXPECT_EQ(GetCurrentDirectoryA(length + 1, buffer), length);
    EXPECT_STREQ(buffer, expected);
}

TEST(SmallServices, HandlesForTheWindowClass) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    EXPECT_NE(instance, nullptr);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    HICON icon = LoadIconA(instance, MAKEINTRESOURCE(IDI_MAIN));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCE(IDI_MAIN)), icon);
    EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCE(999)), nullptr);
    const platform::win32::IconImage* image = platform::win32::IconImageOf(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    ASSERT_EQ(image->rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(image->rgba[3], 255) << "24-bit icon with an empty mask is opaque";
}

TEST(Resources, MenuAndIconOfTheProgram) {
    const platform::MenuResource* menu = platform::FindMenuResource(IDR_MENU);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->popups.size(), 1u);
    EXPECT_STREQ(menu->popups[0].text, "&File");
    ASSERT_EQ(menu->popups[0].items.size(), 2u);
    EXPECT_STREQ(menu->popups[0].items[0].text, "&Open BSP File");
    EXPECT_EQ(menu->popups[0].items[0].id, ID_FILE_OPEN);
    EXPECT_STREQ(menu->popups[0].items[1].text, "E&xit");
    EXPECT_EQ(menu->popups[0].items[1].id, ID_FILE_EXIT);
    const platform::IconResource* icon = platform::FindIconResource(IDI_MAIN);
    ASSERT_NE(icon, nullptr);
    auto image = platform::win32::DecodeIcoFile(icon->icoFile);
    ASSERT_TRUE(image.has_value());
}

TEST(Resources, MalformedIconFilesAreRefused) {
    const platform::IconResource* icon = platform::FindIconResource(IDI_MAIN);
    ASSERT_NE(icon, nullptr);
    std::vector<uint8_t> file(icon->icoFile.begin(), icon->icoFile.end());
    for (size_t cut : {size_t{0}, size_t{10}, size_t{60}, file.size() - 1}) {
        std::vector<uint8_t> truncated(file.begin(), file.begin() + cut);
        EXPECT_FALSE(platform::win32::DecodeIcoFile(truncated).has_value()) << "cut at " << cut;
    }
    std::vector<uint8_t> badOffset = file;
    // The file starts with a 6-byte header and a 16-byte directory entry whose last four bytes, 18
    // to 21, are the image offset, lowest byte first. A top byte of 0x7F gives an offset of at
    // least 0x7F000000.
    badOffset[18] = 0xFF;  // image offset far past the end
    badOffset[21] = 0x7F;
    EXPECT_FALSE(platform::win32::DecodeIcoFile(badOffset).has_value());
    std::vector<uint8_t> hugeWidth = file;
    // 22 = 6 + 16 is where the image header begins when there is one directory entry, and its
    // bytes 4 to 7 are the width.
    hugeWidth[22 + 4] = 0xFF;
    hugeWidth[22 + 7] = 0x7F;
    EXPECT_FALSE(platform::win32::DecodeIcoFile(hugeWidth).has_value());
}

TEST(OpenFileDialog, FilterPatternsBecomeCaseInsensitiveGlobs) {
    struct Case {
        const char* pattern;
        const char* glob;
    } cases[] = {
        {"*.BSP", "*.[bB][sS][pP]"},
        {"*.bsp", "*.[bB][sS][pP]"},
        {"*.*", "*"},
        {"*", "*"},
        {"map?_[1].b3d", "[mM][aA][pP]?_[[]1[]].[bB]3[dD]"},
    };
    // A letter becomes a bracket pair of both cases, and a bracket is itself put in brackets so
    // that it stays literal. *.* becomes * because on Windows it also matches names without a dot.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::win32::CaseInsensitiveGlob(c.pattern), c.glob) << c.pattern;
    }
}

TEST(OpenFileDialog, FilterListPairs) {
    const char list[] = "QUAKE3 BSP Files(*.BSP)\0*.BSP\0Everything\0*.jpg; *.TGA\0";
    // The array's own closing NUL gives the empty string that ends the list. Semicolons part the
    // patterns and the space after one is dropped, so the second entry yields two globs.
    auto filters = platform::win32::ParseFilterList(list);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "QUAKE3 BSP Files(*.BSP)");
    EXPECT_EQ(filters[0].globs, std::vector<std::string>{"*.[bB][sS][pP]"});
    EXPECT_EQ(filters[1].globs, (std::vector<std::string>{"*.[jJ][pP][gG]", "*.[tT][gG][aA]"}));
    EXPECT_TRUE(platform::win32::ParseFilterList(nullptr).empty());
    EXPECT_EQ(platform::win32::ParseFilterList("Name only\0").size(), 0u);
}

TEST(OpenFileDialog, HandlerStandsInForTheDialog) {
    char path[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.lpstrFilter = "QUAKE3 BSP Files(*.BSP)\0*.BSP\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_NOCHANGEDIR;
    int calls = 0;
    platform::SetOpenFileNameHandler([&calls](OPENFILENAMEA* dialog) {
        ++calls;
        std::strcpy(dialog->lpstrFile, "/tmp/maps/level.bsp");
        return TRUE;
    });
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(path, "/tmp/maps/level.bsp");

    ofn.lStructSize = 12;  // not a size Windows knows
    // The size is checked before the handler is called, so the count stays at 1.
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(calls, 1);
    platform::SetOpenFileNameHandler(nullptr);

    ofn.lStructSize = sizeof ofn;
    EXPECT_FALSE(GetOpenFileNameA(&ofn)) << "no display: no dialog, as if cancelled";
}

}  // namespace
