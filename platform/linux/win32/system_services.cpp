// The small services: clock, current directory, module handle, stock objects, cursors and the
// lookup of our resources.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/linux/resource_table.h"
#include "platform/linux/win32_functions.h"
#include "platform/linux/win32_testing.h"
#include "resources/bspview_resources.h"

namespace {

// An empty function means the real clock is in use.
std::function<DWORD()>& TimeSource() {
    static std::function<DWORD()> source;
    return source;
}

// Stand-ins for objects Windows owns: only their identity matters.
struct StockObjects {
    // The address of this field is the program's module handle.
    int instance;
    // One element per accepted index, so that the handles differ from one another.
    int brushes[6];
    int cursor;
};

StockObjects& Stock() {
    static StockObjects objects;
    return objects;
}

}  // namespace

namespace platform {

// Passing an empty function brings the real clock back.
void SetTimeSource(std::function<DWORD()> source) { TimeSource() = std::move(source); }

const ResourceTable& ProgramResources() { return bspview_resources::kTable; }

// The result points into the program's table and is not for the caller to free.
const MenuResource* FindMenuResource(uint16_t id) {
    for (const MenuResource& menu : ProgramResources().menus) {
        if (menu.id == id) {
            return &menu;
        }
    }
    return nullptr;
}

const IconResource* FindIconResource(uint16_t id) {
    for (const IconResource& icon : ProgramResources().icons) {
        if (icon.id == id) {
            return &icon;
        }
    }
    return nullptr;
}

}  // namespace platform

DWORD WINAPI timeGetTime(void) {
    // A set source replaces the clock entirely, including the time stamps of queued messages.
    if (TimeSource()) {
        return TimeSource()();
    }
    // A steady clock does not jump when the system time is set. Unsigned differences survive the
    // wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return static_cast<DWORD>(static_cast<uint64_t>(milliseconds));  // wraps at 2^32 as on Windows
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::string directory;
    // The buffer doubles while getcwd reports ERANGE; another error, or failure at 2 MiB, returns
    // 0.
    for (size_t size = 256;; size *= 2) {
        directory.resize(size);
        if (getcwd(directory.data(), size) != nullptr) {
            // Cuts the unused tail, so that size() is the path's length.
            directory.resize(std::strlen(directory.c_str()));
            break;
        }
        if (errno != ERANGE || size > (1u << 20)) {
            return 0;
        }
    }
    DWORD length = static_cast<DWORD>(directory.size());
    // A 10-character path needs 11 bytes. Given 10, the call returns 11 and writes nothing; given
    // 11, it copies and returns 10.
    if (buffer == nullptr || bufferLength <= length) {
        return length + 1;  // the size needed, terminating NUL included
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return length;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName != nullptr) {
        return nullptr;  // no other module is loaded under a name of its own
    }
    // The same address on each call, so callers may compare handles.
    return reinterpret_cast<HMODULE>(&Stock().instance);
}

HGDIOBJ WINAPI GetStockObject(int object) {
    if (object < 0 || object > 5) {
        return nullptr;
    }
    return &Stock().brushes[object];
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    (void)instance;
    if (name == nullptr) {
        return nullptr;
    }
    // Every non-null name gets this one handle.
    return reinterpret_cast<HCURSOR>(&Stock().cursor);
}
