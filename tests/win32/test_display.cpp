/*
 * Decides which X display real-window tests use, and hides the display from everything else in the
 * process. A global constructor saves DISPLAY and unsets it before main runs. AcquireDisplay later
 * settles on one answer for the whole process: a display handed down in the environment, then the
 * saved one, then a newly started Xvfb.
 */
#include "tests/win32/test_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace test_display {
namespace {

constexpr const char* kHandedDisplayVariable = "BSPVIEW_TEST_X_DISPLAY";

struct SavedDisplay {
    SavedDisplay() {
        if (const char* display = std::getenv("DISPLAY"); display != nullptr) {
            original = display;
        }
        // Unit tests must see no display, so that windows are virtual.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    std::string original;
};

const SavedDisplay g_saved;

struct Xvfb {
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = 0;
    std::string display;
};

std::string Numbered(const char* format, int number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

bool SocketExists(int number) {
    struct stat info;
    return stat(Numbered("/tmp/.X11-unix/X%d", number).c_str(), &info) == 0;
}

std::string StartXvfb(Xvfb& server) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
        return "";
    }
    // The process id spreads parallel test runs over different numbers: pid 1234 gives 90 + 34 =
    // 124. The loop then steps past numbers that have a socket or lock file.
    int number = 90 + static_cast<int>(getpid() % 400);
    while (SocketExists(number) || access(Numbered("/tmp/.X%d-lock", number).c_str(), F_OK) == 0) {
        ++number;
    }
    std::string display = Numbered(":%d", number);
    pid_t pid = fork();
    if (pid == 0) {
        // The server must not hold the test's output pipes open.
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd) {
            close(fd);
        }
        execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the exit handlers and static destructors copied
        // from the parent.
        _exit(127);
    }
    if (pid < 0) {
        return "";
    }
    server.pid = pid;
    // Waits up to 100 * 50 ms = 5 s. On a timeout server.pid stays set, so the destructor still
    // stops the process.
    for (int i = 0; i < 100 && !SocketExists(number); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return SocketExists(number) ? display : "";
}

}  // namespace

const std::string& AcquireDisplay() {
    static Xvfb server;
    static const std::string display = [] {
        // A child process of a test gets the display its parent found.
        if (const char* handed = std::getenv(kHandedDisplayVariable); handed != nullptr) {
            return std::string(handed);
        }
        std::string found = g_saved.original.empty() ? StartXvfb(server) : g_saved.original;
        // An empty result is exported too, so a child takes "" as the answer and doesn't try Xvfb
        // again.
        setenv(kHandedDisplayVariable, found.c_str(), 1);
        return found;
    }();
    return display;
}

}  // namespace test_display
