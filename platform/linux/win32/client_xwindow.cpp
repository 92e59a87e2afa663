/*
 * Creates, moves and destroys a plain X child window that covers a GTK widget's allocation inside
 * the widget's native X11 window. The record returned by creation carries the window and, if one
 * was needed, its colormap; a zero in either means there is none. Placement and destruction take
 * that record back and reach the display through the widget's GdkWindow, so they must run while
 * the widget still has one to have any effect on the server.
 */
#include "platform/linux/win32/client_xwindow.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace platform::win32 {

namespace {

// The widget's allocation in the X window's pixels.
void PixelAllocation(GtkWidget* widget, int* x, int* y, unsigned* width, unsigned* height) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    // GTK allocates in logical units and X works in device pixels: at scale 2, a 300x200 widget
    // becomes 600x400. The size is held at 1 or more because X rejects a window with a zero side.
    const int scale = gtk_widget_get_scale_factor(widget);
    *x = std::max(allocation.x, 0) * scale;
    *y = std::max(allocation.y, 0) * scale;
    *width = static_cast<unsigned>(std::max(allocation.width * scale, 1));
    *height = static_cast<unsigned>(std::max(allocation.height * scale, 1));
}

}  // namespace

ClientXWindow CreateClientXWindow(GtkWidget* widget, unsigned long visualId) {
    ClientXWindow made;
    GdkWindow* parent = gtk_widget_get_window(widget);
    // An unrealized widget, or one on Wayland, has no X window to serve as parent, so the empty
    // record is returned.
    if (parent == nullptr || !GDK_IS_X11_WINDOW(parent) || !gdk_window_has_native(parent)) {
        return made;
    }
    Display* display = GDK_WINDOW_XDISPLAY(parent);
    const ::Window parentXid = GDK_WINDOW_XID(parent);
    XWindowAttributes parentAttributes;
    if (!XGetWindowAttributes(display, parentXid, &parentAttributes)) {
        return made;
    }
    Visual* visual = parentAttributes.visual;
    int depth = parentAttributes.depth;
    // A visualId of 0, or the parent's own, keeps the parent's visual and needs no new colormap.
    if (visualId != 0 && visualId != XVisualIDFromVisual(visual)) {
        XVisualInfo wanted{};
        wanted.visualid = visualId;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
        if (found == nullptr) {
            return made;
        }
        visual = found->visual;
        depth = found->depth;
        XFree(found);
        made.colormap = XCreateColormap(display, parentXid, visual, AllocNone);
    }
    XSetWindowAttributes attributes{};
    // What the server shows where no frame has been presented yet, or where one was uncovered.
    attributes.background_pixel = visual->red_mask | visual->green_mask | visual->blue_mask;
    // A child whose depth differs from its parent's needs an explicit border pixel; inheriting the
    // parent's border would fail with BadMatch.
    attributes.border_pixel = 0;
    attributes.colormap = made.colormap;
    // With no events selected here, pointer and key events pass up to the parent window, where GTK
    // can receive them.
    attributes.event_mask = NoEventMask;
    const unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | (made.colormap != 0 ? CWColormap : 0);
    int x = 0;
    int y = 0;
    unsigned width = 1;
    unsigned height = 1;
    PixelAllocation(widget, &x, &y, &width, &height);
    made.xid = XCreateWindow(display, parentXid, x, y, width, height, 0, depth, InputOutput, visual, mask, &attributes);
    // Also frees the colormap that may have been made above.
    if (made.xid == 0) {
        DestroyClientXWindow(widget, made);
        return made;
    }
    XMapWindow(display, made.xid);
    return made;
}

void PlaceClientXWindow(GtkWidget* widget, const ClientXWindow& window) {
    GdkWindow* parent = gtk_widget_get_window(widget);
    if (window.xid == 0 || parent == nullptr) {
        return;
    }
    int x = 0;
    int y = 0;
    unsigned width = 1;
    unsigned height = 1;
    PixelAllocation(widget, &x, &y, &width, &height);
    // The window may be gone with its parent, destroyed by another client.
    GdkDisplay* display = gdk_window_get_display(parent);
    // Without the trap, GDK's error handler would end the program on a BadWindow error.
    gdk_x11_display_error_trap_push(display);
    XMoveResizeWindow(GDK_WINDOW_XDISPLAY(parent), window.xid, x, y, width, height);
    gdk_x11_display_error_trap_pop_ignored(display);
}

void DestroyClientXWindow(GtkWidget* widget, ClientXWindow& window) {
    GdkWindow* parent = gtk_widget_get_window(widget);
    if (parent != nullptr) {
        GdkDisplay* display = gdk_window_get_display(parent);
        gdk_x11_display_error_trap_push(display);
        if (window.xid != 0) {
            XDestroyWindow(GDK_WINDOW_XDISPLAY(parent), window.xid);
        }
        if (window.colormap != 0) {
            XFreeColormap(GDK_WINDOW_XDISPLAY(parent), window.colormap);
        }
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    // Clearing the record makes a repeated call harmless, as no stale identifier is left to
    // destroy.
    window = ClientXWindow{};
}

}  // namespace platform::win32
