// Types and constants of our Win32 subset. Values are those Windows defines, so code written
// against the SDK means the same here. Handle-sized types follow the pointer size.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits like LONG below: a plain long has 64 bits on 64-bit Linux, which would change
// the size of every record built from these types.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef float FLOAT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
// Signed, so a failure code, whose top bit is set, is negative: E_FAIL (0x80004005) is below zero
// and S_OK is not.
typedef int32_t HRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Opaque handles: distinct pointer types, as the SDK's STRICT mode makes them.
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HMENU__;
struct HBRUSH__;
struct HGDIOBJ__;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef HICON__* HICON;
// The same type as HICON, so the compiler doesn't tell a cursor from an icon.
typedef HICON HCURSOR;
typedef HMENU__* HMENU;
typedef HBRUSH__* HBRUSH;
// An untyped pointer, so C++ needs a cast to put the result of GetStockObject into an HBRUSH field
// such as hbrBackground.
typedef void* HGDIOBJ;
// The files of one drop, handed to the window with WM_DROPFILES; freed by DragFinish.
struct HDROP__;
typedef HDROP__* HDROP;
typedef void* HANDLE;

// The result is unsigned. A coordinate that can be negative must be cast to a signed 16-bit type:
// -5 is packed as 0xFFFB and reads back as 65531 without the cast.
#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
// Both halves are cut to 16 bits first, so a negative low half can't spill into the high one.
// MAKELONG(640, 480) is 0x01E00280.
#define MAKELONG(a, b) \
    ((LONG)(((WORD)(((uintptr_t)(a)) & 0xffff)) | ((DWORD)((WORD)(((uintptr_t)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// Passing through DWORD keeps the upper half zero where LPARAM has 64 bits: a high word of 0x8000
// gives 0x80000000, not a sign-extended value.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Carries a 16-bit number in a pointer. It must never be read as a string, so test with
// IS_INTRESOURCE first; a null pointer passes that test too.
#define MAKEINTRESOURCEA(i) ((LPSTR)((uintptr_t)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

// Right and bottom lie just outside the area, so the width is right - left: 10 to 110 spans 100
// pixels.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef uintptr_t(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of description and pattern, each string ending in a null, with one more null after the
    // last pair.
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    // Counts the filter pairs from 1, not 0.
    DWORD nFilterIndex;
    // The caller's buffer of nMaxFile bytes, read for the initial name and overwritten with the
    // choice, so it must start with a null when there is no initial name.
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    // Offsets into lpstrFile, not pointers: for "/home/a.png" the name starts at 6 and the
    // extension, after its dot, at 8.
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    // With 4-byte pointers the fields above fill 19 four-byte slots (the two WORDs share one),
    // which makes the 76 bytes of OPENFILENAME_SIZE_VERSION_400A. Inserting a field above would
    // break that size.
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// The record up to lpTemplateName, as a 32-bit Windows program sizes it.
#define OPENFILENAME_SIZE_VERSION_400A 76

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005)
#endif

// Shell folders (SHGetFolderPathA).
#define CSIDL_MYPICTURES 0x0027
#define SHGFP_TYPE_CURRENT 0

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// Keys pressed with Alt held, and F10, arrive as the SYS messages instead of WM_KEYDOWN, so a key
// handler has to look at both.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_INITMENU 0x0116
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
// The high word of wParam is a signed distance, 120 for one notch, and lParam holds screen
// coordinates, unlike the client coordinates of the other mouse messages.
#define WM_MOUSEWHEEL 0x020A
#define WM_DROPFILES 0x0233

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Sent as the wParam of WM_SIZE, whose lParam has the client width in its low word and the height
// in its high word.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Virtual keys. Letters and digits are their upper-case ASCII codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F12 0x7B

// Window and class styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_THICKFRAME 0x00040000L
#define WS_SYSMENU 0x00080000L
// Two bits, so a test for a title bar must compare the masked style with the whole value, not just
// with zero.
#define WS_CAPTION 0x00C00000L
#define WS_VISIBLE 0x10000000L
// The caption, system menu, thick frame and both box styles combined: 0xC00000 + 0x80000 + 0x40000
// + 0x20000 + 0x10000.
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_EX_LEFT 0x00000000L
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// The lowest int, a marker and not a position: check for it before doing arithmetic on a
// coordinate or size.
#define CW_USEDEFAULT ((int)0x80000000)

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

// These flags switch parts off: without SWP_NOSIZE and SWP_NOMOVE, SetWindowPos applies both the
// size and the position it is given.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define WHITE_BRUSH 0
#define BLACK_BRUSH 4

// The same number as IDI_APPLICATION; only the function it is passed to decides between cursor and
// icon.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

// GDI font constants the D3DX font takes.
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define HANGUL_CHARSET 129
#define OUT_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

// DrawText formats.
#define DT_TOP 0x00000000
// Zero, like DT_TOP, so no bit can be tested for it: left is what remains when neither DT_CENTER
// nor DT_RIGHT is set.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect only together with DT_SINGLELINE, as does DT_BOTTOM.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
// Measures the text and writes the size into the rectangle instead of drawing.
#define DT_CALCRECT 0x00000400

#define LANG_KOREAN 0x12
#define SUBLANG_DEFAULT 0x01
