// GetOpenFileNameA: a modal GTK file chooser, or the handler a test installed.
#include "platform/linux/win32/file_dialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/linux/win32/gtk_frame.h"
#include "platform/linux/win32/input_translation.h"
#include "platform/linux/win32/message_queue.h"
#include "platform/linux/win32/window_registry.h"
#include "platform/linux/win32_functions.h"
#include "platform/linux/win32_testing.h"

namespace platform::win32 {
namespace {

std::function<BOOL(OPENFILENAMEA*)>& Handler() {
    static auto& handler = *new std::function<BOOL(OPENFILENAMEA*)>;  // outlives every static object
    return handler;
}

}  // namespace

std::vector<FileFilter> ParseFilterList(const char* list) {
    std::vector<FileFilter> filters;
    if (list == nullptr) {
        return filters;
    }
    while (*list != '\0') {
        FileFilter filter;
        filter.name = list;
        list += std::strlen(list) + 1;
        if (*list == '\0') {
            break;  // a name without patterns ends the list
        }
        std::string patterns = list;
        list += patterns.size() + 1;
        size_t start = 0;
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) {
                end = patterns.size();
            }
            std::string pattern = patterns.substr(start, end - start);
            while (!pattern.empty() && pattern.front() == ' ') {
                pattern.erase(pattern.begin());
            }
            while (!pattern.empty() && pattern.back() == ' ') {
                pattern.pop_back();
            }
            if (!pattern.empty()) {
                filter.globs.push_back(CaseInsensitiveGlob(pattern));
            }
            start = end + 1;
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::string CaseInsensitiveGlob(const std::string& pattern) {
    if (pattern == "*.*") {
        return "*";
    }
    std::string glob;
    for (char c : pattern) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            glob += '[';
            glob += static_cast<char>(u | 0x20);
            glob += static_cast<char>(u & ~0x20);
            glob += ']';
        } else if (c == '[' || c == ']') {
            // Brackets are literal in a Windows pattern.
            glob += '[';
            glob += c;
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

BOOL RunFileChooser(OPENFILENAMEA* ofn);

}  // namespace platform::win32

namespace platform {

void SetOpenFileNameHandler(std::function<BOOL(OPENFILENAMEA*)> handler) { win32::Handler() = std::move(handler); }

}  // namespace platform

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    using namespace platform::win32;
    if (ofn == nullptr ||
        (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A && ofn->lStructSize != sizeof(OPENFILENAMEA)) ||
        ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        return FALSE;
    }
    if (Handler()) {
        return Handler()(ofn);
    }
    return RunFileChooser(ofn);
}

namespace platform::win32 {
namespace {

struct DialogRun {
    GMainLoop* loop = nullptr;
    int response = GTK_RESPONSE_NONE;
};

void OnResponse(GtkDialog*, int response, gpointer data) {
    auto* run = static_cast<DialogRun*>(data);
    run->response = response;
    g_main_loop_quit(run->loop);
}

// Escape or a close box sends the dialog a delete event; GtkDialog answers it with a response and then,
// by default, destroys the dialog itself. Blocking that leaves its one destruction to the caller, which
// still reads the chooser after the loop.
gboolean KeepDialogOnDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// Under Xvfb without a window manager a new dialog does not get the keyboard by itself.
gboolean OnDialogMapped(GtkWidget* dialog, GdkEvent*, gpointer) {
    gdk_window_focus(gtk_widget_get_window(dialog), GDK_CURRENT_TIME);
    return FALSE;
}

std::string CurrentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// A directory that cannot be entered leaves the current one as it is, as on Windows.
void ChangeDirectory(const std::string& directory) {
    if (chdir(directory.c_str()) != 0) {
        return;
    }
}

void AddFilters(GtkFileChooser* chooser, const OPENFILENAMEA* ofn) {
    std::vector<FileFilter> filters = ParseFilterList(ofn->lpstrFilter);
    // Filter index 0 means the custom filter, which we do not keep: the first pair then.
    size_t selected = ofn->nFilterIndex > 0 ? ofn->nFilterIndex - 1 : 0;
    for (size_t i = 0; i < filters.size(); ++i) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, AnsiToUtf8(filters[i].name.c_str()).c_str());
        for (const std::string& glob : filters[i].globs) {
            gtk_file_filter_add_pattern(filter, glob.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference
        if (i == selected) {
            gtk_file_chooser_set_filter(chooser, filter);
        }
    }
}

DWORD ChosenFilterIndex(GtkFileChooser* chooser) {
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
    GSList* all = gtk_file_chooser_list_filters(chooser);
    int index = g_slist_index(all, chosen);
    g_slist_free(all);
    return index < 0 ? 0 : static_cast<DWORD>(index + 1);
}

// Fills the record as Windows does for a chosen file; false when the path does not fit.
bool StoreChosenPath(OPENFILENAMEA* ofn, const std::string& path) {
    if (path.size() + 1 > ofn->nMaxFile) {
        return false;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(nameStart);
    ofn->nFileExtension = dot == std::string::npos || dot < nameStart ? 0 : static_cast<WORD>(dot + 1);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        std::string title = path.substr(nameStart);
        size_t count = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.c_str(), count);
        ofn->lpstrFileTitle[count] = '\0';
    }
    return true;
}

}  // namespace

BOOL RunFileChooser(OPENFILENAMEA* ofn) {
    if (!GtkAvailable()) {
        return FALSE;  // nobody could answer a dialog
    }
    Window* owner = LookUpWindow(ofn->hwndOwner);
    NativeFrame* ownerFrame = owner == nullptr ? nullptr : owner->frame;
    std::string startDirectory = CurrentDirectory();

    std::string title = ofn->lpstrTitle != nullptr ? AnsiToUtf8(ofn->lpstrTitle) : std::string("Open");
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), ToplevelOfFrame(ownerFrame), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // Our own reference: whatever happens to the dialog meanwhile, it is freed only by the unref below.
    g_object_ref(dialog);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    AddFilters(chooser, ofn);
    // Windows starts in the given folder, else in the current directory.
    std::string initial =
        ofn->lpstrInitialDir != nullptr && ofn->lpstrInitialDir[0] != '\0' ? ofn->lpstrInitialDir : startDirectory;
    if (!initial.empty()) {
        gtk_file_chooser_set_current_folder(chooser, initial.c_str());
    }

    DialogRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &run);
    g_signal_connect(dialog, "map-event", G_CALLBACK(OnDialogMapped), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(KeepDialogOnDelete), nullptr);
    gtk_widget_show(dialog);
    // The dialog's own modal loop; the caller draws nothing meanwhile.
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);

    BOOL result = FALSE;
    if (run.response == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(chooser);
        if (chosen != nullptr) {
            result = StoreChosenPath(ofn, chosen) ? TRUE : FALSE;
            g_free(chosen);
        }
        if (result) {
            ofn->nFilterIndex = ChosenFilterIndex(chooser);
        }
    }
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);

    // The current directory stays as it was unless the caller asked Windows' default, which is
    // to move into the chosen file's folder.
    if (result && (ofn->Flags & OFN_NOCHANGEDIR) == 0) {
        std::string path = ofn->lpstrFile;
        std::string folder = path.substr(0, ofn->nFileOffset > 1 ? ofn->nFileOffset - 1 : 1);
        ChangeDirectory(folder);
    } else if (!startDirectory.empty() && CurrentDirectory() != startDirectory) {
        ChangeDirectory(startDirectory);
    }
    PumpPendingEvents();
    FocusFrame(ownerFrame);
    return result;
}

}  // namespace platform::win32
