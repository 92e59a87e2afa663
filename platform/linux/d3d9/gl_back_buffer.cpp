#include "platform/linux/d3d9/gl_back_buffer.h"

namespace platform::d3d9 {

bool BackBuffer::Create(int width, int height) {
    width_ = width;
    height_ = height;
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    target_ = fbo_;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void BackBuffer::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
}

void BackBuffer::Bind(GlHost& host) {
    if (!chosen_) {
        target_ = host.FrameTarget(fbo_, width_, height_);
        chosen_ = true;
    }
    // The windowed device's blit leaves the window's framebuffer bound; ours is rebound here.
    glBindFramebuffer(GL_FRAMEBUFFER, target_);
}

void BackBuffer::Read(std::vector<uint32_t>& argb) {
    argb.resize(static_cast<size_t>(width_) * height_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA bytes are 0xAARRGGBB words on a little-endian machine. GL's rows run bottom-up: turned
    // over in place, so the back buffer is held once.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    for (int y = 0, z = height_ - 1; y <= z; ++y, --z) {
        uint32_t* top = argb.data() + static_cast<size_t>(y) * width_;
        uint32_t* bottom = argb.data() + static_cast<size_t>(z) * width_;
        for (int x = 0; x < width_; ++x) {
            const uint32_t t = top[x];
            top[x] = bottom[x] | 0xFF000000u;  // X8R8G8B8: no alpha
            bottom[x] = t | 0xFF000000u;
        }
    }
}

}  // namespace platform::d3d9
