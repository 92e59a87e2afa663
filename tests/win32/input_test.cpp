/*
 * Checks the translation functions that turn GDK input and Win32 menu text into the values the
 * other side expects. Each test feeds fixed values and compares the results, so no window is
 * needed. A key passes through three steps: KeyvalToVirtualKey names the key, KeyMessage picks the
 * message, and KeyLParam packs the details into lParam. Mouse positions and button masks are
 * packed in a like way, and the last tests turn ampersand labels and code-page text into what GTK
 * takes.
 */
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/linux/win32/input_translation.h"
#include "platform/win32_api.h"

namespace {

using namespace platform::win32;

TEST(KeyTranslation, GdkKeyValuesToVirtualKeys) {
    // Both letter cases share one virtual key, as do the keypad and plain Up arrows; a key without
    // a counterpart must give 0.
    struct Case {
        unsigned int keyval;
        UINT virtualKey;
    } cases[] = {
        {GDK_KEY_w, 'W'},
        {GDK_KEY_W, 'W'},
        {GDK_KEY_a, 'A'},
        {GDK_KEY_z, 'Z'},
        {GDK_KEY_Q, 'Q'},
        {GDK_KEY_0, '0'},
        {GDK_KEY_9, '9'},
        {GDK_KEY_space, VK_SPACE},
        {GDK_KEY_Escape, VK_ESCAPE},
        {GDK_KEY_Return, VK_RETURN},
        {GDK_KEY_Left, VK_LEFT},
        {GDK_KEY_Up, VK_UP},
        {GDK_KEY_Right, VK_RIGHT},
        {GDK_KEY_Down, VK_DOWN},
        {GDK_KEY_KP_Up, VK_UP},
        {GDK_KEY_F1, VK_F1},
        {GDK_KEY_F10, VK_F10},
        {GDK_KEY_F12, VK_F12},
        {GDK_KEY_Alt_L, VK_MENU},
        {GDK_KEY_Shift_R, VK_SHIFT},
        {GDK_KEY_Control_L, VK_CONTROL},
        {GDK_KEY_Page_Up, VK_PRIOR},
        {GDK_KEY_Delete, VK_DELETE},
        {GDK_KEY_KP_5, 0x65},
        {GDK_KEY_minus, 0xBD},
        {GDK_KEY_VoidSymbol, 0},
        {GDK_KEY_dead_acute, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyvalToVirtualKey(c.keyval), c.virtualKey) << gdk_keyval_name(c.keyval);
    }
}

TEST(KeyTranslation, AltRoutesKeysToTheSystemMessages) {
    EXPECT_EQ(KeyMessage('W', true, false), static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(KeyMessage('W', false, false), static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(KeyMessage('F', true, true), static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(KeyMessage('F', false, true), static_cast<UINT>(WM_SYSKEYUP));
    // Alt itself and F10 count as system keys even when the Alt flag is false, while Escape
    // without Alt stays an ordinary key.
    EXPECT_EQ(KeyMessage(VK_MENU, true, false), static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(KeyMessage(VK_F10, true, false), static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(KeyMessage(VK_ESCAPE, true, false), static_cast<UINT>(WM_KEYDOWN));
}

TEST(KeyTranslation, KeyParameterBits) {
    DWORD first = static_cast<DWORD>(KeyLParam(0x11, false, false, true));
    EXPECT_EQ(first & 0xFFFF, 1u) << "repeat count";
    EXPECT_EQ((first >> 16) & 0xFF, 0x11u) << "scan code";
    EXPECT_EQ(first >> 29, 0u);
    DWORD repeat = static_cast<DWORD>(KeyLParam(0x11, false, true, true));
    EXPECT_EQ(repeat >> 30, 1u) << "an auto-repeat has the previous-state bit";
    // Bits 29, 30 and 31 are all set here, and 0xE0000000 >> 29 = 7. The cast to DWORD keeps bit
    // 31 from being read as a sign.
    DWORD release = static_cast<DWORD>(KeyLParam(0x11, true, true, false));
    EXPECT_EQ(release >> 29, 7u) << "Alt context, previous state and transition";
}

TEST(MouseTranslation, ClientCoordinatesPackedAsSixteenBitHalves) {
    EXPECT_EQ(MouseLParam(100, 50), 50 * 65536 + 100);
    // -3 in 16 bits is 65536 - 3 = 65533 = 0xFFFD, and the sign must not spill into the half that
    // holds y.
    LPARAM leftOfWindow = MouseLParam(-3, 20);
    EXPECT_EQ(LOWORD(leftOfWindow), 0xFFFD);
    EXPECT_EQ(HIWORD(leftOfWindow), 20);
    LPARAM above = MouseLParam(799, -1);
    EXPECT_EQ(LOWORD(above), 799);
    EXPECT_EQ(HIWORD(above), 0xFFFF);
    EXPECT_EQ(static_cast<short>(LOWORD(leftOfWindow)), -3) << "signed reading recovers the position";
    EXPECT_EQ(LOWORD(MouseLParam(70000, 0)), 70000 & 0xFFFF);
}

TEST(MouseTranslation, ButtonAndModifierFlags) {
    EXPECT_EQ(MouseKeyState(0), 0u);
    EXPECT_EQ(MouseKeyState(GDK_BUTTON3_MASK), static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_EQ(MouseKeyState(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_SHIFT_MASK | GDK_CONTROL_MASK),
              static_cast<WPARAM>(MK_LBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL));
}

TEST(MenuText, AmpersandMnemonicsBecomeGtkMnemonics) {
    EXPECT_EQ(MnemonicLabel("&File"), "_File");
    EXPECT_EQ(MnemonicLabel("&Open BSP File"), "_Open BSP File");
    EXPECT_EQ(MnemonicLabel("E&xit"), "E_xit");
    // A doubled ampersand is a literal one, while an underscore has to be doubled because GTK
    // would read it as the mnemonic mark.
    EXPECT_EQ(MnemonicLabel("Save && Quit"), "Save & Quit");
    EXPECT_EQ(MnemonicLabel("snake_case"), "snake__case");
    EXPECT_EQ(MnemonicLabel("trailing&"), "trailing");
    EXPECT_EQ(MnemonicLabel(nullptr), "");
}

TEST(MenuText, AnsiCodePageTextBecomesUtf8) {
    EXPECT_EQ(AnsiToUtf8("[Karuvel] BSP Viewer for D3D"), "[Karuvel] BSP Viewer for D3D");
    EXPECT_EQ(AnsiToUtf8("\xC7\xD1\xB1\xDB"), "\xED\x95\x9C\xEA\xB8\x80");  // "Hangul" in CP949
}

}  // namespace
