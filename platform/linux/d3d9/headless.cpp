// The headless device: an EGL context without any surface (Mesa's surfaceless platform), so it
// works with no display at all.
#include <epoxy/egl.h>

#include <memory>

#include "platform/linux/d3d9/gl_device.h"
#include "platform/linux/d3d9/gl_direct3d.h"
#include "platform/linux/headless_device.h"

namespace platform {

namespace {

// Opens the EGL display on first use and serves the headless device from it.
// CreateHeadlessDirect3D returns null when that failed; otherwise it gives GlDirect3D a callback
// that makes an EglHost, a GL 3.3 core context made current without a surface. The static
// initializer runs once, even with several threads, so a failure is remembered too and later calls
// do not retry. The functions at the end reach the GL device behind an IDirect3DDevice9 by
// dynamic_cast.
EGLDisplay HeadlessDisplay() {
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
            epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
            d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        // Never terminated: other devices of the process may share it.
        if (d != EGL_NO_DISPLAY && !eglInitialize(d, nullptr, nullptr)) d = EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

class EglHost : public d3d9::GlHost {
public:
    static std::unique_ptr<EglHost> Create() {
        EGLDisplay display = HeadlessDisplay();
        // The bound API is per-thread state that starts as OpenGL ES, so it must be set before
        // eglCreateContext can make a desktop GL context.
        if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return nullptr;
        EGLConfig config = nullptr;
        // With the extension the null config goes to eglCreateContext as it is; without it a real
        // config that can render desktop GL is needed.
        if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
            const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return nullptr;
        }
        const EGLint contextAttributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT) return nullptr;
        auto host = std::make_unique<EglHost>(display, context);
        // On failure the host goes out of scope and its destructor destroys the context.
        if (!host->MakeCurrent()) return nullptr;
        return host;
    }

    EglHost(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~EglHost() override {
        // EGL keeps a destroyed context alive while it is current, so it is released from this
        // thread first.
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }

    bool MakeCurrent() override {
        if (eglGetCurrentContext() == context_) return true;
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }

    // There is no window to show: the flush only starts the queued work and does not wait for it.
    void Present(GLuint, int, int) override { glFlush(); }

private:
    EGLDisplay display_;
    EGLContext context_;
};

}  // namespace

IDirect3D9* CreateHeadlessDirect3D() {
    if (HeadlessDisplay() == EGL_NO_DISPLAY) return nullptr;
    return new d3d9::GlDirect3D(
        [](HWND, D3DPRESENT_PARAMETERS&) -> std::unique_ptr<d3d9::GlHost> { return EglHost::Create(); });
}

bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width, int& height) {
    // A null device or one of another kind casts to null, so the result is false and the outputs
    // stay untouched.
    auto* gl = dynamic_cast<d3d9::GlDevice*>(device);
    return gl && gl->ReadBack(argb, width, height);
}

bool CountDeviceResources(IDirect3DDevice9* device, DeviceResources* out) {
    auto* gl = dynamic_cast<d3d9::GlDevice*>(device);
    if (!gl || !out) return false;
    const d3d9::GlResourceCounts counts = gl->ResourceCounts();
    *out = DeviceResources{counts.textures, counts.storages, counts.arrays, counts.buffers, counts.storageBytes};
    return true;
}

void WaitForDevice(IDirect3DDevice9* device) {
    if (auto* gl = dynamic_cast<d3d9::GlDevice*>(device)) gl->Finish();
}

}  // namespace platform
