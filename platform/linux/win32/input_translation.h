// How GTK input becomes Windows input messages: virtual-key codes, key and mouse parameters.
#pragma once

#include <string>

#include "platform/linux/win32_types.h"

namespace platform::win32 {

// The virtual-key code of a GDK key value, 0 for a key Windows has no code for. Letters give
// their upper-case code whatever the case of the key value.
UINT KeyvalToVirtualKey(unsigned int keyval);

// The key message for a press or release: WM_SYS... when Alt is held (and for Alt and F10
// themselves), as Windows routes those to the menu.
UINT KeyMessage(UINT virtualKey, bool pressed, bool altHeld);

// lParam of a key message: repeat count 1, scan code, Alt context, previous state, transition.
LPARAM KeyLParam(unsigned int scanCode, bool altHeld, bool wasDown, bool pressed);

// lParam of a mouse message: client x and y, each cut to 16 bits as Windows packs them, so a
// position left of or above the client area reads 0xFFxx.
LPARAM MouseLParam(int x, int y);

// wParam of a mouse message (MK_... flags) from the GDK modifier state.
WPARAM MouseKeyState(unsigned int gdkState);

// A menu text with '&' mnemonics ("E&xit") as a GTK mnemonic label ("E_xit").
std::string MnemonicLabel(const char* text);

// Text in the program's ANSI code page (CP949) as UTF-8; ASCII and valid UTF-8 pass unchanged.
std::string AnsiToUtf8(const char* text);

}  // namespace platform::win32

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
