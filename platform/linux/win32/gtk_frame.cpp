// Real windows: a GTK toplevel holding the menu bar built from the class's menu resource above a
// GtkGLArea that is the client area. GTK input becomes posted messages; size, activation and
// close-box changes are sent to the window procedure at once, as Windows sends them. On X11 a
// device may give the client area a native X window of its own, laid over the GL area.
#include "platform/linux/win32/gtk_frame.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/linux/resource_table.h"
#include "platform/linux/win32/client_xwindow.h"
#include "platform/linux/win32/icon_image.h"
#include "platform/linux/win32/input_translation.h"
#include "platform/linux/win32/message_queue.h"
#include "platform/linux/win32_functions.h"

namespace platform::win32 {

struct NativeFrame {
    HWND handle = nullptr;
    FrameHost host{};
    GtkWidget* toplevel = nullptr;
    GtkWidget* menuBar = nullptr;
    GtkWidget* glArea = nullptr;
    ClientXWindow clientXWindow;  // the client area's native window, when a device asked for one
    gulong drawBlocker = 0;
    int menuBarHeight = 0;
    bool detached = false;
    bool focusedOnce = false;
    std::vector<GtkWidget*> menuItems;
    std::set<UINT> keysDown;  // for the previous-state bit of auto-repeated presses
};

namespace {

// How long a resize or show may take to come back from the X server before we report what we
// have; under Xvfb it takes a few milliseconds.
constexpr int kSettleTimeoutMs = 1500;
constexpr int kDisplayRetries = 10;
constexpr gulong kDisplayRetryMicroseconds = 100 * 1000;

int& GtkState() {
    static int state = -1;  // -1 not tried, 0 no display, 1 initialised
    return state;
}

Window* Owner(NativeFrame* frame) {
    if (frame == nullptr || frame->detached) {
        return nullptr;
    }
    return frame->host.lookUpWindow(frame->handle);
}

gboolean OnTimeout(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// Runs the main context until done() holds or the timeout passes, without spinning.
template <typename Done>
void RunUntil(Done done, int timeoutMs) {
    bool timedOut = false;
    guint timer = g_timeout_add(timeoutMs, OnTimeout, &timedOut);
    while (!done() && !timedOut) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) {
        g_source_remove(timer);
    }
}

bool ClientAllocationIs(const NativeFrame* frame, int width, int height) {
    int w = 0;
    int h = 0;
    return AllocatedClientSize(frame, &w, &h) && w == width && h == height;
}

WPARAM SizeType(const Window& window) {
    if (window.minimized) {
        return SIZE_MINIMIZED;
    }
    return window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// --- Signal handlers -----------------------------------------------------------------------

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) != nullptr) {
        // The close box: the procedure decides, default processing destroys the window.
        frame->host.sendToWindow(frame->handle, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

void OnActiveChanged(GObject*, GParamSpec*, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) == nullptr) {
        return;
    }
    bool active = gtk_window_is_active(GTK_WINDOW(frame->toplevel));
    frame->host.sendToWindow(frame->handle, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    Window* window = Owner(frame);
    if (window == nullptr) {
        return FALSE;
    }
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (minimized == window->minimized && maximized == window->maximized) {
        return FALSE;
    }
    window->minimized = minimized;
    window->maximized = maximized;
    if (minimized) {
        frame->host.sendToWindow(frame->handle, WM_SIZE, SIZE_MINIMIZED, 0);
        return FALSE;
    }
    int width = 0;
    int height = 0;
    if (AllocatedClientSize(frame, &width, &height)) {
        frame->host.reportClientSize(*window, width, height, SizeType(*window));
    }
    return FALSE;
}

void OnClientAllocated(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    PlaceClientXWindow(widget, frame->clientXWindow);
    Window* window = Owner(frame);
    if (window == nullptr || !gtk_widget_get_mapped(widget) || window->minimized) {
        return;
    }
    if (allocation->width != window->clientWidth || allocation->height != window->clientHeight) {
        frame->host.reportClientSize(*window, allocation->width, allocation->height, SizeType(*window));
    }
}

UINT VirtualKeyOf(const GdkEventKey* event) {
    // The key's unshifted meaning, so Shift+1 is still '1' and Caps Lock does not matter.
    guint keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0),
                                            event->group, &keyval, nullptr, nullptr, nullptr)) {
        UINT code = KeyvalToVirtualKey(keyval);
        if (code != 0) {
            return code;
        }
    }
    return KeyvalToVirtualKey(event->keyval);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) == nullptr) {
        return FALSE;
    }
    UINT virtualKey = VirtualKeyOf(event);
    if (virtualKey == 0) {
        return FALSE;
    }
    bool pressed = event->type == GDK_KEY_PRESS;
    bool altHeld = (event->state & GDK_MOD1_MASK) != 0 || (pressed && virtualKey == VK_MENU);
    bool wasDown = frame->keysDown.count(virtualKey) != 0;
    if (pressed) {
        frame->keysDown.insert(virtualKey);
    } else {
        frame->keysDown.erase(virtualKey);
    }
    unsigned int scanCode = event->hardware_keycode >= 8 ? event->hardware_keycode - 8 : 0;
    PostMessageA(frame->handle, KeyMessage(virtualKey, pressed, altHeld), virtualKey,
                 KeyLParam(scanCode, altHeld, wasDown, pressed));
    // Not consumed: GTK still opens the menu for Alt+letter mnemonics.
    return FALSE;
}

UINT ButtonMessage(guint button, bool pressed) {
    switch (button) {
        case 1: return pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case 2: return pressed ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        case 3: return pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        default: return 0;
    }
}

WPARAM ButtonFlag(guint button) {
    switch (button) {
        case 1: return MK_LBUTTON;
        case 2: return MK_MBUTTON;
        case 3: return MK_RBUTTON;
        default: return 0;
    }
}

int ClientCoordinate(gdouble value) { return static_cast<int>(std::floor(value)); }

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    // GTK adds a second event for double and triple clicks; Windows sends only the plain ones
    // to a class without CS_DBLCLKS.
    if (Owner(frame) == nullptr || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)) {
        return FALSE;
    }
    bool pressed = event->type == GDK_BUTTON_PRESS;
    UINT message = ButtonMessage(event->button, pressed);
    if (message == 0) {
        return FALSE;
    }
    WPARAM keys = MouseKeyState(event->state);
    keys = pressed ? (keys | ButtonFlag(event->button)) : (keys & ~ButtonFlag(event->button));
    PostMessageA(frame->handle, message, keys, MouseLParam(ClientCoordinate(event->x), ClientCoordinate(event->y)));
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) == nullptr) {
        return FALSE;
    }
    PostMessageA(frame->handle, WM_MOUSEMOVE, MouseKeyState(event->state),
                 MouseLParam(ClientCoordinate(event->x), ClientCoordinate(event->y)));
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) == nullptr) {
        return FALSE;
    }
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) {
        delta = 120;
    } else if (event->direction == GDK_SCROLL_DOWN) {
        delta = -120;
    } else {
        return FALSE;
    }
    // Wheel messages carry screen coordinates.
    PostMessageA(frame->handle, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyState(event->state), delta),
                 MouseLParam(ClientCoordinate(event->x_root), ClientCoordinate(event->y_root)));
    return TRUE;
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (!frame->focusedOnce) {
        // Showing a window activates it on Windows; without a window manager nobody else would
        // give it the keyboard.
        frame->focusedOnce = true;
        gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
    }
    return FALSE;
}

// Only GTK's doing when the X window went behind its back: the window closes as it would for
// the close box.
void OnToplevelDestroyed(GtkWidget*, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) != nullptr) {
        frame->detached = true;
        PostMessageA(frame->handle, WM_CLOSE, 0, 0);
    }
}

void OnMenuItem(GtkMenuItem* item, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    if (Owner(frame) == nullptr) {
        return;
    }
    WORD id = static_cast<WORD>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "command-id")));
    PostMessageA(frame->handle, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// The native window covers the area: GTK's own drawing of it would only cost time.
gboolean OnBlockedDraw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

// Runs after the area's own unrealize (and so after a device's handler has let go of the window),
// while the toplevel's X window, the native window's parent, still exists.
void OnClientUnrealized(GtkWidget*, gpointer data) { ReleaseClientXWindowOfFrame(static_cast<NativeFrame*>(data)); }

// --- Building --------------------------------------------------------------------------------

GtkWidget* BuildMenuBar(const MenuResource& menu, NativeFrame* frame) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const PopupResource& popup : menu.popups) {
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(MnemonicLabel(AnsiToUtf8(popup.text).c_str()).c_str());
        GtkWidget* items = gtk_menu_new();
        for (const MenuItemResource& entry : popup.items) {
            GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicLabel(AnsiToUtf8(entry.text).c_str()).c_str());
            g_object_set_data(G_OBJECT(item), "command-id", GUINT_TO_POINTER(entry.id));
            g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), frame);
            frame->menuItems.push_back(item);
            g_object_ref(item);
            gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    return bar;
}

void SetWindowIcon(GtkWindow* toplevel, HICON icon) {
    const IconImage* image = IconImageOf(icon);
    if (image == nullptr) {
        return;
    }
    GBytes* bytes = g_bytes_new(image->rgba.data(), image->rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image->width, image->height, image->width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_icon(toplevel, pixbuf);
    g_object_unref(pixbuf);
}

// Without WS_THICKFRAME the window manager offers no resizing border, but maximising stays.
void OnRealized(GtkWidget* widget, gpointer data) {
    auto* frame = static_cast<NativeFrame*>(data);
    Window* window = Owner(frame);
    if (window == nullptr) {
        return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
    int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
    if (window->style & WS_THICKFRAME) {
        functions |= GDK_FUNC_RESIZE;
        decorations |= GDK_DECOR_RESIZEH;
    }
    if (window->style & WS_MINIMIZEBOX) {
        functions |= GDK_FUNC_MINIMIZE;
        decorations |= GDK_DECOR_MINIMIZE;
    }
    if (window->style & WS_MAXIMIZEBOX) {
        functions |= GDK_FUNC_MAXIMIZE;
        decorations |= GDK_DECOR_MAXIMIZE;
    }
    gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(functions));
    gdk_window_set_decorations(gdkWindow, static_cast<GdkWMDecoration>(decorations));
}

}  // namespace

bool EnsureGtk() {
    int& state = GtkState();
    if (state < 0) {
        // The file chooser reads GSettings; without a session bus the default backend floods
        // warnings about dbus.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        // The program runs in the C locale whatever the user's: GLSL source, the overlay's numbers
        // and the data names' case must not follow a decimal comma or a Turkish 'I'.
        gtk_disable_setlocale();
        // Opening the display builds the key bindings, which ask the keyboard for the default
        // modifiers; a Wayland display without a seat (a headless compositor, a kiosk) has no
        // keyboard to ask, and GDK logs a critical for every binding. These are the modifiers
        // every GDK backend answers with.
        gtk_accelerator_set_default_mod_mask(static_cast<GdkModifierType>(
            GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK));
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        // An X server that has just started sometimes refuses a connection (ECONNREFUSED) and takes
        // the next one; without this the program would end as if there were no display at all.
        const char* display = std::getenv("DISPLAY");
        for (int i = 0; state == 0 && display && *display && i < kDisplayRetries; ++i) {
            g_usleep(kDisplayRetryMicroseconds);
            state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        }
        // A Wayland display with no seat at all (a headless compositor, a kiosk) has no keyboard,
        // and a window rebuilding its key table on "keys-changed" asks the missing seat for its
        // keymap, with a critical each time. Without a keyboard the table is never read.
        GdkDisplay* opened = state == 1 ? gdk_display_get_default() : nullptr;
        if (opened != nullptr && gdk_display_get_default_seat(opened) == nullptr) {
            GTK_WINDOW_CLASS(g_type_class_ref(GTK_TYPE_WINDOW))->keys_changed = nullptr;
        }
    }
    return state == 1;
}

bool GtkAvailable() { return GtkState() == 1; }

std::string DisplayDescription() {
    if (GtkState() == 1) {
        GdkDisplay* display = gdk_display_get_default();
        const char* name = display != nullptr ? gdk_display_get_name(display) : nullptr;
        return std::string("display '") + (name != nullptr ? name : "") + "'";
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0'))
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return std::string("no display: '") + (x11 != nullptr && *x11 != '\0' ? x11 : wayland) + "' can't be opened";
}

NativeFrame* CreateFrame(Window& window, const FrameHost& host) {
    auto* frame = new NativeFrame;
    frame->handle = window.handle;
    frame->host = host;
    frame->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The widgets we hold are ours until DestroyFrame, even when GTK destroys them first (the X
    // window destroyed by another client).
    g_object_ref(frame->toplevel);
    GtkWindow* toplevel = GTK_WINDOW(frame->toplevel);
    gtk_window_set_title(toplevel, AnsiToUtf8(window.caption.c_str()).c_str());
    SetWindowIcon(toplevel, window.icon);
    gtk_window_set_default_size(toplevel, window.outerWidth, window.outerHeight);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (window.menuResource != nullptr) {
        frame->menuBar = BuildMenuBar(*window.menuResource, frame);
        gtk_box_pack_start(GTK_BOX(box), frame->menuBar, FALSE, FALSE, 0);
    }
    frame->glArea = gtk_gl_area_new();
    g_object_ref(frame->glArea);
    GtkGLArea* area = GTK_GL_AREA(frame->glArea);
    gtk_gl_area_set_required_version(area, 3, 3);
    gtk_gl_area_set_auto_render(area, FALSE);
    gtk_gl_area_set_has_depth_buffer(area, FALSE);
    gtk_widget_add_events(frame->glArea,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
    gtk_widget_set_hexpand(frame->glArea, TRUE);
    gtk_widget_set_vexpand(frame->glArea, TRUE);
    gtk_box_pack_start(GTK_BOX(box), frame->glArea, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame->toplevel), box);
    gtk_widget_add_events(frame->toplevel, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);

    g_signal_connect(frame->toplevel, "realize", G_CALLBACK(OnRealized), frame);
    g_signal_connect(frame->toplevel, "delete-event", G_CALLBACK(OnDelete), frame);
    g_signal_connect(frame->toplevel, "notify::is-active", G_CALLBACK(OnActiveChanged), frame);
    g_signal_connect(frame->toplevel, "window-state-event", G_CALLBACK(OnWindowState), frame);
    g_signal_connect(frame->toplevel, "key-press-event", G_CALLBACK(OnKey), frame);
    g_signal_connect(frame->toplevel, "key-release-event", G_CALLBACK(OnKey), frame);
    g_signal_connect(frame->toplevel, "map-event", G_CALLBACK(OnMapped), frame);
    g_signal_connect(frame->toplevel, "destroy", G_CALLBACK(OnToplevelDestroyed), frame);
    g_signal_connect(frame->glArea, "size-allocate", G_CALLBACK(OnClientAllocated), frame);
    g_signal_connect(frame->glArea, "button-press-event", G_CALLBACK(OnButton), frame);
    g_signal_connect(frame->glArea, "button-release-event", G_CALLBACK(OnButton), frame);
    g_signal_connect(frame->glArea, "motion-notify-event", G_CALLBACK(OnMotion), frame);
    g_signal_connect(frame->glArea, "scroll-event", G_CALLBACK(OnScroll), frame);
    g_signal_connect_after(frame->glArea, "unrealize", G_CALLBACK(OnClientUnrealized), frame);

    gtk_widget_show_all(box);
    if (frame->menuBar != nullptr) {
        int minimum = 0;
        int natural = 0;
        gtk_widget_get_preferred_height(frame->menuBar, &minimum, &natural);
        frame->menuBarHeight = natural;
        frame->host.menuBarMeasured(natural);
    }
    // The device is made before the window is shown: the GL area needs its context now.
    gtk_widget_realize(frame->glArea);
    return frame;
}

void DetachFrame(NativeFrame* frame) {
    if (frame != nullptr) {
        frame->detached = true;
    }
}

void DestroyFrame(NativeFrame* frame) {
    if (frame == nullptr) {
        return;
    }
    frame->detached = true;
    // The widgets may outlive this call (GTK holds them while it emits the signal that got us
    // here): none of their handlers may reach the frame once it is freed.
    g_signal_handlers_disconnect_by_data(frame->toplevel, frame);
    g_signal_handlers_disconnect_by_data(frame->glArea, frame);
    for (GtkWidget* item : frame->menuItems) {
        g_signal_handlers_disconnect_by_data(item, frame);
    }
    gtk_widget_destroy(frame->toplevel);
    for (GtkWidget* item : frame->menuItems) {
        g_object_unref(item);
    }
    g_object_unref(frame->glArea);
    g_object_unref(frame->toplevel);
    delete frame;
}

GtkWidget* GlAreaOfFrame(const NativeFrame* frame) { return frame == nullptr ? nullptr : frame->glArea; }

unsigned long ClientXWindowOfFrame(NativeFrame* frame, bool make, unsigned long visualId) {
    if (frame == nullptr || frame->detached || !gtk_widget_get_realized(frame->glArea)) {
        return 0;
    }
    if (frame->clientXWindow.xid == 0 && make) {
        frame->clientXWindow = CreateClientXWindow(frame->glArea, visualId);
        if (frame->clientXWindow.xid != 0) {
            frame->drawBlocker = g_signal_connect(frame->glArea, "draw", G_CALLBACK(OnBlockedDraw), frame);
        }
    }
    return frame->clientXWindow.xid;
}

void ReleaseClientXWindowOfFrame(NativeFrame* frame) {
    if (frame == nullptr || frame->clientXWindow.xid == 0) {
        return;
    }
    DestroyClientXWindow(frame->glArea, frame->clientXWindow);
    g_signal_handler_disconnect(frame->glArea, frame->drawBlocker);
    frame->drawBlocker = 0;
    gtk_widget_queue_draw(frame->glArea);
}

int MenuBarHeightOfFrame(const NativeFrame* frame) {
    return frame == nullptr || frame->menuBar == nullptr ? 0 : frame->menuBarHeight;
}

bool AllocatedClientSize(const NativeFrame* frame, int* width, int* height) {
    if (frame == nullptr || !gtk_widget_get_mapped(frame->glArea)) {
        return false;
    }
    *width = gtk_widget_get_allocated_width(frame->glArea);
    *height = gtk_widget_get_allocated_height(frame->glArea);
    return true;
}

void FramePosition(const NativeFrame* frame, int* x, int* y) {
    if (frame != nullptr && gtk_widget_get_realized(frame->toplevel)) {
        gtk_window_get_position(GTK_WINDOW(frame->toplevel), x, y);
    }
}

GtkWindow* ToplevelOfFrame(const NativeFrame* frame) {
    return frame == nullptr ? nullptr : GTK_WINDOW(frame->toplevel);
}

void FocusFrame(NativeFrame* frame) {
    if (frame != nullptr && !frame->detached && gtk_widget_get_mapped(frame->toplevel)) {
        gdk_window_focus(gtk_widget_get_window(frame->toplevel), GDK_CURRENT_TIME);
    }
}

void MoveFrame(NativeFrame* frame, int x, int y) { gtk_window_move(GTK_WINDOW(frame->toplevel), x, y); }

void ResizeFrame(NativeFrame* frame, int outerWidth, int outerHeight) {
    GtkWindow* toplevel = GTK_WINDOW(frame->toplevel);
    gtk_window_set_default_size(toplevel, outerWidth, outerHeight);
    gtk_window_resize(toplevel, outerWidth > 0 ? outerWidth : 1, outerHeight > 0 ? outerHeight : 1);
    if (!gtk_widget_get_mapped(frame->toplevel)) {
        return;  // the size is taken when the window is shown
    }
    int wantedHeight = outerHeight - MenuBarHeightOfFrame(frame);
    RunUntil([&] { return frame->detached || ClientAllocationIs(frame, outerWidth, wantedHeight); }, kSettleTimeoutMs);
}

void ShowFrame(NativeFrame* frame, int showCommand) {
    GtkWindow* toplevel = GTK_WINDOW(frame->toplevel);
    switch (showCommand) {
        case SW_HIDE: gtk_widget_hide(frame->toplevel); return;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            gtk_widget_show(frame->toplevel);
            gtk_window_iconify(toplevel);
            break;
        case SW_MAXIMIZE:
            gtk_window_maximize(toplevel);
            gtk_widget_show(frame->toplevel);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            gtk_window_deiconify(toplevel);
            gtk_window_unmaximize(toplevel);
            gtk_widget_show(frame->toplevel);
            break;
        default: gtk_widget_show(frame->toplevel); break;
    }
    Window* window = Owner(frame);
    if (window == nullptr) {
        return;
    }
    int wantedWidth = window->outerWidth;
    int wantedHeight = window->outerHeight - MenuBarHeightOfFrame(frame);
    bool maximizing = showCommand == SW_MAXIMIZE;
    // Wait for the map and the first allocation, so the WM_SIZE that follows tells the truth.
    RunUntil(
        [&] {
            if (frame->detached) {
                return true;
            }
            if (!gtk_widget_get_mapped(frame->glArea)) {
                return false;
            }
            return maximizing || ClientAllocationIs(frame, wantedWidth, wantedHeight);
        },
        kSettleTimeoutMs);
    PumpPendingEvents();
}

}  // namespace platform::win32
