// The client area's native X window: a child of the toplevel's X window laid over the client-area
// widget, so a GL device can swap to it without GTK composing the picture. Kept apart from the
// Win32 headers because Xlib's macros would clash with them.
#pragma once

#include <gtk/gtk.h>

namespace platform::win32 {

struct ClientXWindow {
    unsigned long xid = 0;
    unsigned long colormap = 0;  // its own, when its visual is not the parent's
};

// Makes the window over the widget's allocation, of the given visual (0: the parent's), white
// behind and selecting no input, so mouse and key events pass on to the GTK window beneath. xid 0
// when the widget's display is not X11, its GdkWindow has no X window, or there is no such visual.
ClientXWindow CreateClientXWindow(GtkWidget* widget, unsigned long visualId);
// Follows the widget's allocation (never smaller than 1 x 1: X has no empty windows).
void PlaceClientXWindow(GtkWidget* widget, const ClientXWindow& window);
void DestroyClientXWindow(GtkWidget* widget, ClientXWindow& window);

}  // namespace platform::win32
