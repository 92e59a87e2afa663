// The Win32 calls of our subset, with the meaning the viewer relies on. Implemented over GTK 3
// (window, menu, dialog) and our own message queue.
#pragma once

#include "platform/linux/win32_types.h"

HGDIOBJ WINAPI GetStockObject(int object);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND window);
HMENU WINAPI GetMenu(HWND window);
LONG WINAPI GetWindowLongA(HWND window, int index);
// The rectangle is changed in place: the wanted client area goes in and the outer rectangle comes
// out. A caller passes right - left and bottom - top of the result to CreateWindowExA as width and
// height.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI IsWindowVisible(HWND window);

// Returns at once whether or not a message waits. WM_QUIT also counts as a message found, so a
// loop built on this call has to test for it.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Returns 0 for WM_QUIT, which is what ends the usual loop.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Belongs before DispatchMessageA in the loop: it turns key messages into WM_CHAR messages.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
BOOL WINAPI WaitMessage(void);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure before returning, where PostMessageA only queues the message.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn);
// Milliseconds in 32 bits wrap to 0 after about 49.7 days, so compare times by unsigned
// subtraction.
DWORD WINAPI timeGetTime(void);
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

// The shell's file drops: a window that accepts them gets WM_DROPFILES (wParam an HDROP) for each
// drop of files on it. DragQueryFileA with file 0xFFFFFFFF gives the count; with a null buffer the
// length of file's path without its terminator; else copies at most size - 1 bytes and a terminator
// and returns the bytes copied. DragFinish frees the drop.
void WINAPI DragAcceptFiles(HWND window, BOOL accept);
UINT WINAPI DragQueryFileA(HDROP drop, UINT file, LPSTR buffer, UINT size);
void WINAPI DragFinish(HDROP drop);

// A shell folder's path (CSIDL_MYPICTURES: the user's pictures folder) into path (MAX_PATH bytes);
// E_FAIL when the user has none (this layer never creates it).
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
