// The windowed device: its context is the window's GtkGLArea's. Frames are drawn into our own
// back buffer and blitted over the area when GTK next paints it, so Present never waits for the
// display (drawing inside the "render" signal would cap the loop at the frame clock).
#include <gtk/gtk.h>

#include <memory>

#include "platform/linux/d3d9/gl_direct3d.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/gtk_window.h"

namespace platform {

namespace {

class GtkAreaHost : public d3d9::GlHost {
public:
    static std::unique_ptr<GtkAreaHost> Create(HWND window, D3DPRESENT_PARAMETERS& parameters) {
        GtkWidget* area = window ? GlAreaOf(window) : nullptr;
        if (!area || !GTK_IS_GL_AREA(area)) return nullptr;
        if (!gtk_widget_get_realized(area)) {
            GtkWidget* top = gtk_widget_get_toplevel(area);
            if (top && !gtk_widget_get_realized(top)) gtk_widget_realize(top);
            gtk_widget_realize(area);
        }
        if (!gtk_widget_get_realized(area)) return nullptr;
        GtkGLArea* gl = GTK_GL_AREA(area);
        gtk_gl_area_make_current(gl);
        if (gtk_gl_area_get_error(gl)) return nullptr;  // no GL at all, e.g. GDK_GL=disable
        GdkGLContext* context = gtk_gl_area_get_context(gl);
        if (!context || gdk_gl_context_get_use_es(context)) return nullptr;
        int major = 0, minor = 0;
        gdk_gl_context_get_version(context, &major, &minor);
        if (major * 10 + minor < 33 || gdk_gl_context_is_legacy(context)) return nullptr;
        if (gdk_gl_context_get_current() != context) return nullptr;

        // Windowed Direct3D takes a zero back-buffer size from the client area.
        if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) {
            int width = 0, height = 0;
            GetClientSize(window, &width, &height);
            if (width <= 0 || height <= 0) {
                width = gtk_widget_get_allocated_width(area);
                height = gtk_widget_get_allocated_height(area);
            }
            if (parameters.BackBufferWidth == 0) parameters.BackBufferWidth = static_cast<UINT>(width > 0 ? width : 1);
            if (parameters.BackBufferHeight == 0)
                parameters.BackBufferHeight = static_cast<UINT>(height > 0 ? height : 1);
        }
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

}  // namespace

IDirect3D9* CreateWindowedDirect3D() {
    return new d3d9::GlDirect3D([](HWND window, D3DPRESENT_PARAMETERS& parameters) -> std::unique_ptr<d3d9::GlHost> {
        return GtkAreaHost::Create(window, parameters);
    });
}

}  // namespace platform
