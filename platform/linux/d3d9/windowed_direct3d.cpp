// The windowed device. Frames are drawn into our own back buffer; Present shows it and never waits
// for the display. How it reaches the window is chosen in MakeWindowHost:
// - X11: the client area gets a native X window of its own with a GLX context of ours. While the
//   window has the back buffer's size, frames are drawn into the window's own buffer and Present
//   swaps; otherwise Present stretches the back buffer over it and swaps. No GTK paint is involved.
// - Elsewhere (Wayland), or with BSPVIEW_GL_NATIVE_WINDOW=0: the context is the window's
//   GtkGLArea's, and the back buffer is blitted over the area when GTK next paints it (drawing
//   inside the "render" signal would cap the loop at the frame clock).
#include <epoxy/glx.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/d3d9/gl_direct3d.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/gtk_window.h"

namespace platform {

namespace {

// The window's GtkGLArea, realized (so it has tried to make GDK's GL context); null for a virtual
// window or one whose area cannot be realized.
GtkWidget* RealizedArea(HWND window) {
    GtkWidget* area = window ? GlAreaOf(window) : nullptr;
    if (!area || !GTK_IS_GL_AREA(area)) return nullptr;
    if (!gtk_widget_get_realized(area)) {
        GtkWidget* top = gtk_widget_get_toplevel(area);
        if (top && !gtk_widget_get_realized(top)) gtk_widget_realize(top);
        gtk_widget_realize(area);
    }
    return gtk_widget_get_realized(area) ? area : nullptr;
}

// Windowed Direct3D takes a zero back-buffer size from the client area.
void TakeClientSize(HWND window, GtkWidget* area, D3DPRESENT_PARAMETERS& parameters) {
    if (parameters.BackBufferWidth != 0 && parameters.BackBufferHeight != 0) return;
    int width = 0, height = 0;
    GetClientSize(window, &width, &height);
    if (width <= 0 || height <= 0) {
        width = gtk_widget_get_allocated_width(area);
        height = gtk_widget_get_allocated_height(area);
    }
    if (parameters.BackBufferWidth == 0) parameters.BackBufferWidth = static_cast<UINT>(width > 0 ? width : 1);
    if (parameters.BackBufferHeight == 0) parameters.BackBufferHeight = static_cast<UINT>(height > 0 ? height : 1);
}

class GtkAreaHost : public d3d9::GlHost {
public:
    static std::unique_ptr<GtkAreaHost> Create(HWND window, D3DPRESENT_PARAMETERS& parameters) {
        GtkWidget* area = RealizedArea(window);
        if (!area) return nullptr;
        GtkGLArea* gl = GTK_GL_AREA(area);
        gtk_gl_area_make_current(gl);
        if (gtk_gl_area_get_error(gl)) return nullptr;  // no GL at all, e.g. GDK_GL=disable
        GdkGLContext* context = gtk_gl_area_get_context(gl);
        if (!context || gdk_gl_context_get_use_es(context)) return nullptr;
        int major = 0, minor = 0;
        gdk_gl_context_get_version(context, &major, &minor);
        if (major * 10 + minor < 33 || gdk_gl_context_is_legacy(context)) return nullptr;
        if (gdk_gl_context_get_current() != context) return nullptr;
        TakeClientSize(window, area, parameters);
        return std::unique_ptr<GtkAreaHost>(new GtkAreaHost(area, context));
    }

    ~GtkAreaHost() override {
        if (area_) {
            g_signal_handler_disconnect(area_, renderHandler_);
            g_object_remove_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
        }
        g_object_unref(context_);
    }

    bool MakeCurrent() override {
        if (!area_) return false;  // the window is gone
        if (gdk_gl_context_get_current() == context_) return true;
        gdk_gl_context_make_current(context_);
        return gdk_gl_context_get_current() == context_;
    }

    void Present(GLuint fbo, int width, int height) override {
        fbo_ = fbo;
        width_ = width;
        height_ = height;
        // Let the GL start on the frame now; GTK shows it when it next paints the area.
        glFlush();
        if (area_) gtk_gl_area_queue_render(GTK_GL_AREA(area_));
    }

    void SetStateLostHandler(std::function<void()> handler) override { stateLost_ = std::move(handler); }

private:
    GtkAreaHost(GtkWidget* area, GdkGLContext* context) : area_(area), context_(context) {
        g_object_ref(context_);
        g_object_add_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
        renderHandler_ = g_signal_connect(area_, "render", G_CALLBACK(OnRender), this);
    }

    // GTK has bound the area's framebuffer: stretch our back buffer over all of it.
    static gboolean OnRender(GtkGLArea* area, GdkGLContext*, gpointer data) {
        auto* self = static_cast<GtkAreaHost*>(data);
        if (!self->fbo_) return TRUE;
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
        const int width = gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale;
        const int height = gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale;
        GLint target = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, self->fbo_);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, self->width_, self->height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(target));
        if (self->stateLost_) self->stateLost_();
        return TRUE;
    }

    GtkWidget* area_;  // cleared by GTK when the widget goes
    GdkGLContext* context_;
    gulong renderHandler_ = 0;
    GLuint fbo_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::function<void()> stateLost_;
};

// Our own GLX context on the client area's native X window. GDK's contexts are GLX too on X11, so
// the two only take turns at being current, which MakeCurrent keeps GDK's bookkeeping aware of.
class NativeWindowHost : public d3d9::GlHost {
public:
    static std::unique_ptr<NativeWindowHost> Create(HWND window, D3DPRESENT_PARAMETERS& parameters) {
        GtkWidget* area = RealizedArea(window);
        if (!area) return nullptr;
        // Where GTK may make no GL context for the window (GDK_GL=disable, a display without GLX),
        // the device is refused as on the GtkGLArea path.
        GtkGLArea* gl = GTK_GL_AREA(area);
        if (gtk_gl_area_get_error(gl) || !gtk_gl_area_get_context(gl)) return nullptr;
        GdkDisplay* gdkDisplay = gtk_widget_get_display(area);
        if (!GDK_IS_X11_DISPLAY(gdkDisplay)) return nullptr;
        Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
        int errorBase = 0, eventBase = 0;
        if (!glXQueryExtension(display, &errorBase, &eventBase)) return nullptr;
        const int screen = GDK_SCREEN_XNUMBER(gtk_widget_get_screen(area));
        if (!epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context_profile")) return nullptr;

        bool windowHasDepth = false;
        GLXFBConfig config = ChooseConfig(display, screen, area, &windowHasDepth);
        if (!config) return nullptr;
        int visual = 0;
        glXGetFBConfigAttrib(display, config, GLX_VISUAL_ID, &visual);
        const ::Window xid = MakeNativeClientWindow(window, static_cast<unsigned long>(visual));
        if (xid == 0) return nullptr;
        auto host = std::unique_ptr<NativeWindowHost>(new NativeWindowHost(window, area, display, xid));
        host->windowHasDepth_ = windowHasDepth;
        if (!host->MakeContext(gdkDisplay, screen, config)) return nullptr;  // the destructor gives the window back
        TakeClientSize(window, area, parameters);
        return host;
    }

    ~NativeWindowHost() override {
        if (area_) {
            g_signal_handler_disconnect(area_, unrealizeHandler_);
            g_object_remove_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
        }
        LetGoOfWindow();
        if (context_) glXDestroyContext(display_, context_);
        if (area_) ReleaseNativeClientWindow(window_);
    }

    bool MakeCurrent() override {
        if (!drawable_) return false;  // the window is gone
        if (glXGetCurrentContext() == context_ && glXGetCurrentDrawable() == drawable_) return true;
        // GDK remembers which of its contexts it made current and would skip making it current again.
        if (gdk_gl_context_get_current()) gdk_gl_context_clear_current();
        return glXMakeContextCurrent(display_, drawable_, drawable_, context_);
    }

    // While the window has the back buffer's size, frames are drawn straight into the window's own
    // buffer (it has depth and stencil too) and Present only puts that on screen.
    GLuint FrameTarget(GLuint backBuffer, int width, int height) override {
        if (!drawable_ || !area_) return backBuffer;
        int windowWidth = 0, windowHeight = 0;
        WindowSize(&windowWidth, &windowHeight);
        // The window's buffer takes a new size only after a swap.
        if (copyToWindow_ && (windowWidth != shownWidth_ || windowHeight != shownHeight_))
            Show(windowWidth, windowHeight);
        return windowHasDepth_ && windowWidth == width && windowHeight == height ? 0 : backBuffer;
    }

    void Present(GLuint fbo, int width, int height) override {
        if (!drawable_ || !area_) return;
        int windowWidth = 0, windowHeight = 0;
        WindowSize(&windowWidth, &windowHeight);
        if (fbo != 0) {
            // The back buffer keeps its size; the window has the client area's, and it is spread over it.
            const bool sameSize = windowWidth == width && windowHeight == height;
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                              sameSize ? GL_NEAREST : GL_LINEAR);
        }
        Show(windowWidth, windowHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }

private:
    NativeWindowHost(HWND window, GtkWidget* area, Display* display, ::Window xid)
        : window_(window), area_(area), display_(display), xid_(xid) {
        g_object_add_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
        unrealizeHandler_ = g_signal_connect(area_, "unrealize", G_CALLBACK(OnUnrealize), this);
    }

    // The window's pixel size: the client area's allocation, as the frame gives it to the X window.
    void WindowSize(int* width, int* height) const {
        const int scale = gtk_widget_get_scale_factor(area_);
        *width = std::max(gtk_widget_get_allocated_width(area_) * scale, 1);
        *height = std::max(gtk_widget_get_allocated_height(area_) * scale, 1);
    }

    // A double-buffered, single-sampled true-colour configuration whose visual has the toplevel's
    // depth, with 24-bit depth and 8-bit stencil where there is one, so frames can be drawn into the
    // window itself. GDK gives the toplevel a visual of its own choice, often one without depth.
    static GLXFBConfig ChooseConfig(Display* display, int screen, GtkWidget* area, bool* hasDepth) {
        const int toplevelDepth = gdk_visual_get_depth(gdk_window_get_visual(gtk_widget_get_window(area)));
        // clang-format off
        const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER, True, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
        // clang-format on
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
        GLXFBConfig config = nullptr;
        *hasDepth = false;
        for (int i = 0; i < count && !*hasDepth; ++i) {
            auto attribute = [&](int name) {
                int value = 0;
                return glXGetFBConfigAttrib(display, configs[i], name, &value) == Success ? value : -1;
            };
            XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
            const bool fits = visual && visual->depth == toplevelDepth && attribute(GLX_SAMPLE_BUFFERS) == 0;
            if (visual) XFree(visual);
            if (!fits) continue;
            const bool depth = attribute(GLX_DEPTH_SIZE) == 24 && attribute(GLX_STENCIL_SIZE) == 8;
            if (!config || depth) config = configs[i];
            *hasDepth = depth;
        }
        if (configs) XFree(configs);
        return config;
    }

    bool MakeContext(GdkDisplay* gdkDisplay, int screen, GLXFBConfig config) {
        const int contextAttributes[] = {
            GLX_CONTEXT_MAJOR_VERSION_ARB,    3,   GLX_CONTEXT_MINOR_VERSION_ARB, 3, GLX_CONTEXT_PROFILE_MASK_ARB,
            GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        // A refusal comes as an X error, which GDK would make fatal.
        gdk_x11_display_error_trap_push(gdkDisplay);
        context_ = glXCreateContextAttribsARB(display_, config, nullptr, True, contextAttributes);
        if (context_) drawable_ = glXCreateWindow(display_, config, xid_, nullptr);
        if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !context_ || !drawable_) return false;
        if (!MakeCurrent()) return false;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        copyToWindow_ = epoxy_has_glx_extension(display_, screen, "GLX_MESA_copy_sub_buffer") && renderer &&
                        (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
        // Presenting never waits for the vertical retrace.
        if (epoxy_has_glx_extension(display_, screen, "GLX_EXT_swap_control"))
            glXSwapIntervalEXT(display_, drawable_, 0);
        else if (epoxy_has_glx_extension(display_, screen, "GLX_MESA_swap_control"))
            glXSwapIntervalMESA(0);
        return true;
    }

    // Puts the window's buffer on screen. Mesa's software rasteriser asks the server for the
    // window's size after every swap, a round trip per frame and an X error once another client has
    // destroyed the window; copying the buffer to the window does neither, so swaps are kept for
    // when the size has changed. Any X error (the window destroyed behind GTK's back) must not reach
    // GDK's handler, which ends the process.
    void Show(int width, int height) {
        GdkDisplay* gdkDisplay = gtk_widget_get_display(area_);
        gdk_x11_display_error_trap_push(gdkDisplay);
        if (copyToWindow_ && width == shownWidth_ && height == shownHeight_) {
            glXCopySubBufferMESA(display_, drawable_, 0, 0, width, height);
        } else {
            glXSwapBuffers(display_, drawable_);
            shownWidth_ = width;
            shownHeight_ = height;
        }
        gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    }

    // The window is on its way out: nothing may be drawn to its X window any more, which may already
    // be gone (destroyed by another client).
    void LetGoOfWindow() {
        if (!drawable_) return;
        GdkDisplay* gdkDisplay = gdk_x11_lookup_xdisplay(display_);
        if (gdkDisplay) gdk_x11_display_error_trap_push(gdkDisplay);
        if (glXGetCurrentContext() == context_) glXMakeContextCurrent(display_, None, None, nullptr);
        glXDestroyWindow(display_, drawable_);
        if (gdkDisplay) gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
        drawable_ = 0;
    }

    static void OnUnrealize(GtkWidget*, gpointer data) { static_cast<NativeWindowHost*>(data)->LetGoOfWindow(); }

    HWND window_;
    GtkWidget* area_;  // cleared by GTK when the widget goes
    Display* display_;
    ::Window xid_;
    GLXContext context_ = nullptr;
    GLXWindow drawable_ = 0;
    bool windowHasDepth_ = false;
    bool copyToWindow_ = false;  // Show copies to the window while its size stays the same
    int shownWidth_ = 0;         // the window's size at the last swap
    int shownHeight_ = 0;
    gulong unrealizeHandler_ = 0;
};

// A native window for the client area where the display can give one, unless it is switched off.
bool NativeWindowWanted(HWND window) {
    const char* setting = std::getenv("BSPVIEW_GL_NATIVE_WINDOW");
    if (setting && std::string(setting) == "0") return false;
    GtkWidget* area = window ? GlAreaOf(window) : nullptr;
    return area && GDK_IS_X11_DISPLAY(gtk_widget_get_display(area));
}

// The one place the presentation path is chosen, per device.
std::unique_ptr<d3d9::GlHost> MakeWindowHost(HWND window, D3DPRESENT_PARAMETERS& parameters) {
    if (NativeWindowWanted(window)) {
        // An X11 display without a GLX configuration for the window's visual still has the GL area.
        if (auto host = NativeWindowHost::Create(window, parameters)) return host;
    }
    return GtkAreaHost::Create(window, parameters);
}

}  // namespace

IDirect3D9* CreateWindowedDirect3D() { return new d3d9::GlDirect3D(MakeWindowHost); }

}  // namespace platform
