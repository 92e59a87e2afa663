/*
 * Converts GDK key values, modifier bits and program text into the codes, packed parameters and
 * strings that the Win32-style side and GTK labels use. For a key event, the virtual key found
 * from the key value goes into the choice of message, where Alt and F10 need special treatment,
 * while the scan code and key state are packed separately into lParam. Mouse events need only
 * their coordinates and modifier bits. Nothing is remembered between calls, so the caller has to
 * track whether a key was already down or Alt is held.
 */
#include "platform/linux/win32/input_translation.h"

#include <gdk/gdk.h>

namespace platform::win32 {
namespace {

// Several key values may share one virtual key, because GDK tells left from right, keypad from
// main block and shifted from plain symbols.
struct KeyCode {
    unsigned int keyval;
    UINT virtualKey;
};

// Named keys; letters and digits are handled by range below. OEM codes are those of a US layout.
constexpr KeyCode kNamedKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},
    {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},
    {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},
    {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},
    {GDK_KEY_Meta_L, VK_MENU},
    {GDK_KEY_Meta_R, VK_MENU},
    {GDK_KEY_Pause, VK_PAUSE},
    {GDK_KEY_Caps_Lock, VK_CAPITAL},
    {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},
    {GDK_KEY_KP_Space, VK_SPACE},
    {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_KP_Page_Up, VK_PRIOR},
    {GDK_KEY_Page_Down, VK_NEXT},
    {GDK_KEY_KP_Page_Down, VK_NEXT},
    {GDK_KEY_End, VK_END},
    {GDK_KEY_KP_End, VK_END},
    {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_KP_Home, VK_HOME},
    {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_KP_Left, VK_LEFT},
    {GDK_KEY_Up, VK_UP},
    {GDK_KEY_KP_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_KP_Right, VK_RIGHT},
    {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_KP_Down, VK_DOWN},
    {GDK_KEY_Insert, VK_INSERT},
    {GDK_KEY_KP_Insert, VK_INSERT},
    {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_KP_Delete, VK_DELETE},
    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},
    {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},
    {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},
    {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_colon, 0xBA},
    {GDK_KEY_equal, 0xBB},
    {GDK_KEY_plus, 0xBB},
    {GDK_KEY_comma, 0xBC},
    {GDK_KEY_less, 0xBC},
    {GDK_KEY_minus, 0xBD},
    {GDK_KEY_underscore, 0xBD},
    {GDK_KEY_period, 0xBE},
    {GDK_KEY_greater, 0xBE},
    {GDK_KEY_slash, 0xBF},
    {GDK_KEY_question, 0xBF},
    {GDK_KEY_grave, 0xC0},
    {GDK_KEY_asciitilde, 0xC0},
    {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_braceleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bar, 0xDC},
    {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_braceright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE},
    {GDK_KEY_quotedbl, 0xDE},
};

}  // namespace

// Relies on GDK numbering each range without gaps: 'c' is two past 'a' and gives 'A' + 2, 'C'. The
// ranges do not overlap, so their order is free.
UINT KeyvalToVirtualKey(unsigned int keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) {
        return 'A' + (keyval - GDK_KEY_a);
    }
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) {
        return 'A' + (keyval - GDK_KEY_A);
    }
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) {
        return '0' + (keyval - GDK_KEY_0);
    }
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return 0x60 + (keyval - GDK_KEY_KP_0);  // VK_NUMPAD0..9
    }
    // F10 becomes VK_F1 + 9, which is the VK_F10 that KeyMessage tests for.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) {
        return VK_F1 + (keyval - GDK_KEY_F1);
    }
    for (const KeyCode& key : kNamedKeys) {
        if (key.keyval == keyval) {
            return key.virtualKey;
        }
    }
    return 0;
}

// Testing VK_MENU itself makes Alt's own press and release system messages even when altHeld is
// false at that moment.
UINT KeyMessage(UINT virtualKey, bool pressed, bool altHeld) {
    bool system = altHeld || virtualKey == VK_MENU || virtualKey == VK_F10;
    if (pressed) {
        return system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    }
    return system ? WM_SYSKEYUP : WM_KEYUP;
}

// Scan code 0x1E without Alt gives 0x001E0001 for a first press, 0x401E0001 for an auto-repeat and
// 0xC01E0001 for the release.
LPARAM KeyLParam(unsigned int scanCode, bool altHeld, bool wasDown, bool pressed) {
    DWORD value = 1;  // repeat count: one message per press, auto-repeats included
    // The mask keeps larger hardware codes from spilling into the flag bits above bit 23.
    value |= (scanCode & 0xFF) << 16;
    if (altHeld) {
        value |= 1u << 29;
    }
    // A released key was necessarily down before, so wasDown matters only for presses.
    if (wasDown || !pressed) {
        value |= 1u << 30;
    }
    if (!pressed) {
        value |= 1u << 31;
    }
    return static_cast<LPARAM>(value);
}

// x goes in the low word and y in the high one: (-1, 5) packs to 0x0005FFFF.
LPARAM MouseLParam(int x, int y) { return MAKELPARAM(x, y); }

WPARAM MouseKeyState(unsigned int gdkState) {
    WPARAM keys = 0;
    if (gdkState & GDK_BUTTON1_MASK) {
        keys |= MK_LBUTTON;
    }
    // GDK counts the middle button as 2 and the right one as 3.
    if (gdkState & GDK_BUTTON2_MASK) {
        keys |= MK_MBUTTON;
    }
    if (gdkState & GDK_BUTTON3_MASK) {
        keys |= MK_RBUTTON;
    }
    if (gdkState & GDK_SHIFT_MASK) {
        keys |= MK_SHIFT;
    }
    if (gdkState & GDK_CONTROL_MASK) {
        keys |= MK_CONTROL;
    }
    return keys;
}

// "R&&D_&x" becomes "R&D___x": the doubled '&' is literal, the literal '_' is doubled so GTK does
// not take it as a mnemonic, and the last '_' marks x. A '&' at the very end is dropped.
std::string MnemonicLabel(const char* text) {
    std::string label;
    if (text == nullptr) {
        return label;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '&') {
            if (c[1] == '&') {
                label += '&';
                // Skips the second '&', which would otherwise be read as the mark of the next
                // character.
                ++c;
            } else if (c[1] != '\0') {
                label += '_';
            }
        } else if (*c == '_') {
            label += "__";
        } else {
            label += *c;
        }
    }
    return label;
}

// UTF-8 is tested first, so CP949 bytes that happen to form valid UTF-8 are also returned as they
// are.
std::string AnsiToUtf8(const char* text) {
    if (text == nullptr) {
        return {};
    }
    if (g_utf8_validate(text, -1, nullptr)) {
        return text;
    }
    // Bytes that cannot be converted make the whole result empty; there is no partial text. The
    // returned buffer is ours to free once copied.
    gchar* converted = g_convert(text, -1, "UTF-8", "CP949", nullptr, nullptr, nullptr);
    if (converted == nullptr) {
        return {};
    }
    std::string result = converted;
    g_free(converted);
    return result;
}

}  // namespace platform::win32
