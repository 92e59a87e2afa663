#include "platform/linux/win32/gtk_frame.h"

namespace platform::win32 {

bool EnsureGtk() { return false; }
bool GtkAvailable() { return false; }
NativeFrame* CreateFrame(Window&) { return nullptr; }
void DestroyFrame(NativeFrame*) {}
GtkWidget* GlAreaOfFrame(const NativeFrame*) { return nullptr; }
int MenuBarHeightOfFrame(const NativeFrame*) { return MenuBarHeight(); }
void ResizeFrame(NativeFrame*, int, int) {}
void MoveFrame(NativeFrame*, int, int) {}
void ShowFrame(NativeFrame*, int) {}
bool AllocatedClientSize(const NativeFrame*, int*, int*) { return false; }
void FramePosition(const NativeFrame*, int*, int*) {}
void DetachFrame(NativeFrame*) {}

}  // namespace platform::win32
