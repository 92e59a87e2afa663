// Our message queue. GTK input is turned into posted messages by the window code; this file keeps
// them, hands them out with Windows' filtering and blocks in the GLib main context while waiting.
// It knows no window: posting to one and sending to its procedure are the window registry's.
#include "platform/linux/win32/message_queue.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/linux/win32_functions.h"
#include "platform/linux/win32_testing.h"

namespace platform::win32 {
namespace {

struct Queue {
    std::mutex lock;
    std::deque<MSG> posted;
    bool quitRequested = false;
    int quitCode = 0;
};

Queue& TheQueue() {
    // Never destroyed: the application object, made before us, may post while it is torn down.
    static Queue& queue = *new Queue;
    return queue;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) {
        return true;
    }
    return message >= filterMin && message <= filterMax;
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && msg.hwnd != window) {
        return false;
    }
    return InRange(msg.message, filterMin, filterMax);
}

// Takes (or copies) the first matching message; the quit request only when nothing else matches.
bool Take(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    Queue& queue = TheQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (Matches(*it, window, filterMin, filterMax)) {
            *out = *it;
            if (remove) {
                queue.posted.erase(it);
            }
            return true;
        }
    }
    if (queue.quitRequested && window == nullptr && InRange(WM_QUIT, filterMin, filterMax)) {
        MSG quit{};
        quit.message = WM_QUIT;
        quit.wParam = static_cast<WPARAM>(queue.quitCode);
        quit.time = timeGetTime();
        *out = quit;
        if (remove) {
            queue.quitRequested = false;
        }
        return true;
    }
    return false;
}

// Messages handed to a window procedure so far; WaitMessage returns after any of them, since a
// sent message (WM_ACTIVATE above all) may change what the caller waits for.
uint64_t g_sentCount = 0;

bool AnyWaiting() {
    Queue& queue = TheQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    return !queue.posted.empty() || queue.quitRequested;
}

gboolean DrainWake(gint fd, GIOCondition, gpointer) {
    uint64_t count = 0;
    (void)!read(fd, &count, sizeof count);
    return G_SOURCE_CONTINUE;
}

// A post from another thread must wake a loop blocked in the main context. An eventfd stays readable
// until it is read, so a wake that lands between the loop's look at the queue and its poll is not
// lost, as a bare g_main_context_wakeup can be.
int WakeFd() {
    static const int fd = [] {
        int created = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (created >= 0) {
            GSource* source = g_unix_fd_source_new(created, G_IO_IN);
            g_source_set_callback(source, G_SOURCE_FUNC(DrainWake), nullptr, nullptr);
            g_source_attach(source, nullptr);
            g_source_unref(source);
        }
        return created;
    }();
    return fd;
}

void Wake() {
    const int fd = WakeFd();
    if (fd >= 0) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
    g_main_context_wakeup(nullptr);
}

}  // namespace

void PostToQueue(const MSG& msg) {
    Queue& queue = TheQueue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.posted.push_back(msg);
    }
    // A WaitMessage blocked in the main context must look at the queue again.
    Wake();
}

void NoteMessageSent() { ++g_sentCount; }

void PumpPendingEvents() {
    // Bounded, so that a source that is always ready cannot starve the caller's frame.
    for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

void DropMessagesFor(HWND window) {
    Queue& queue = TheQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    std::erase_if(queue.posted, [window](const MSG& msg) {
        if (msg.hwnd != window) return false;
        // A drop that no window will take is freed here, as the shell frees it.
        if (msg.message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(msg.wParam));
        return true;
    });
}

}  // namespace platform::win32

namespace platform {

void ResetMessageQueue() {
    auto& queue = win32::TheQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.posted.clear();
    queue.quitRequested = false;
    queue.quitCode = 0;
}

}  // namespace platform

using namespace platform::win32;

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) {
        return FALSE;
    }
    PumpPendingEvents();
    return Take(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) {
        return -1;
    }
    WakeFd();  // watched before the first block
    for (;;) {
        if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Blocks in the main context until an event or a post wakes it.
        g_main_context_iteration(nullptr, TRUE);
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    // Character messages are not used by the viewer; nothing is generated.
    (void)msg;
    return FALSE;
}

BOOL WINAPI WaitMessage(void) {
    WakeFd();  // watched before the first block
    uint64_t sentBefore = g_sentCount;
    PumpPendingEvents();
    while (!AnyWaiting() && g_sentCount == sentBefore) {
        g_main_context_iteration(nullptr, TRUE);
    }
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    auto& queue = TheQueue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.quitRequested = true;
        queue.quitCode = exitCode;
    }
    Wake();
}
