// SHGetFolderPathA for the one folder the viewer asks for: the user's pictures folder, which on
// Linux is the XDG one (xdg-user-dirs' XDG_PICTURES_DIR).
#include <glib.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/linux/win32_functions.h"

HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
    (void)owner, (void)token, (void)flags;
    if (path == nullptr) return E_FAIL;
    path[0] = '\0';
    if (folder != CSIDL_MYPICTURES) return E_FAIL;
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    struct stat info;
    // As on Windows without CSIDL_FLAG_CREATE: a folder that does not exist is not made.
    if (pictures == nullptr || std::strlen(pictures) >= MAX_PATH || ::stat(pictures, &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return E_FAIL;
    std::strcpy(path, pictures);
    return S_OK;
}
