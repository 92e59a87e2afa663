// The shell's file drops over GTK: a window that accepts files takes a drag of a text/uri-list (what
// file managers send) on its toplevel, whatever lies under the pointer (the client area's native X
// window is no GTK widget), and its local files reach the window as WM_DROPFILES.
#include <gtk/gtk.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/win32/drop_files.h"
#include "platform/linux/win32/gtk_frame.h"
#include "platform/linux/win32/window_registry.h"
#include "platform/linux/win32_functions.h"

struct HDROP__ {
    std::vector<std::string> files;
};

namespace {

// Drops handed out and not yet finished, so a stale or made-up handle is refused, not followed.
std::set<HDROP>& LiveDrops() {
    static auto& drops = *new std::set<HDROP>;  // never destroyed
    return drops;
}

bool IsLocalHost(const char* host) {
    return host == nullptr || *host == '\0' || std::strcmp(host, "localhost") == 0 ||
           std::strcmp(host, g_get_host_name()) == 0;
}

const GtkTargetEntry kUriList = {const_cast<gchar*>("text/uri-list"), 0, 0};

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                        guint time, gpointer handle) {
    (void)widget, (void)x, (void)y, (void)info;
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = list; *uri != nullptr; ++uri)
            uris.emplace_back(*uri);
        g_strfreev(list);
    }
    const bool delivered = platform::win32::PostDroppedUris(static_cast<HWND>(handle), uris);
    gtk_drag_finish(context, delivered ? TRUE : FALSE, FALSE, time);
}

}  // namespace

namespace platform::win32 {

std::vector<std::string> LocalFilesOfUris(const std::vector<std::string>& uris) {
    std::vector<std::string> files;
    for (const std::string& uri : uris) {
        gchar* host = nullptr;
        gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
        if (file != nullptr && IsLocalHost(host)) files.emplace_back(file);
        g_free(file);
        g_free(host);
    }
    return files;
}

bool PostDroppedUris(HWND window, const std::vector<std::string>& uris) {
    std::vector<std::string> files = LocalFilesOfUris(uris);
    if (files.empty() || !IsLiveWindow(window)) return false;
    auto* drop = new HDROP__{std::move(files)};
    LiveDrops().insert(drop);
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        LiveDrops().erase(drop);
        delete drop;
        return false;
    }
    return true;
}

}  // namespace platform::win32

void WINAPI DragAcceptFiles(HWND handle, BOOL accept) {
    platform::win32::Window* window = platform::win32::LookUpWindow(handle);
    if (window == nullptr || window->frame == nullptr) return;  // a virtual window has no drags
    GtkWidget* toplevel = GTK_WIDGET(platform::win32::ToplevelOfFrame(window->frame));
    if (toplevel == nullptr) return;
    const bool accepting = g_object_get_data(G_OBJECT(toplevel), "bspview-drop-handler") != nullptr;
    if (accept && !accepting) {
        // No highlight: GTK would paint it on the toplevel, behind the client area.
        gtk_drag_dest_set(toplevel, static_cast<GtkDestDefaults>(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_DROP),
                          &kUriList, 1,
                          static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
        const gulong id = g_signal_connect(toplevel, "drag-data-received", G_CALLBACK(OnDragDataReceived), handle);
        g_object_set_data(G_OBJECT(toplevel), "bspview-drop-handler", reinterpret_cast<gpointer>(id));
    } else if (!accept && accepting) {
        const gulong id = reinterpret_cast<gulong>(g_object_get_data(G_OBJECT(toplevel), "bspview-drop-handler"));
        g_signal_handler_disconnect(toplevel, id);
        g_object_set_data(G_OBJECT(toplevel), "bspview-drop-handler", nullptr);
        gtk_drag_dest_unset(toplevel);
    }
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT file, LPSTR buffer, UINT size) {
    if (LiveDrops().count(drop) == 0) return 0;
    if (file == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
    if (file >= drop->files.size()) return 0;
    const std::string& path = drop->files[file];
    if (buffer == nullptr) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
    const size_t copied = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    return static_cast<UINT>(copied);
}

void WINAPI DragFinish(HDROP drop) {
    if (LiveDrops().erase(drop) != 0) delete drop;
}
