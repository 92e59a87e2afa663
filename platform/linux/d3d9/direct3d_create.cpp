// Direct3DCreate9: the GL Direct3D object, unless a test or tool installed another factory.
#include <utility>

#include "platform/linux/d3d9_factory.h"
#include "platform/linux/device_extensions.h"

namespace platform {

namespace {
std::function<IDirect3D9*()>& Factory() {
    static std::function<IDirect3D9*()> factory;
    return factory;
}
}  // namespace

void SetDirect3DFactory(std::function<IDirect3D9*()> factory) { Factory() = std::move(factory); }

DeviceExtensions* ExtensionsOf(IDirect3DDevice9* device) { return dynamic_cast<DeviceExtensions*>(device); }

}  // namespace platform

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    // A caller built against another runtime gets nothing, as from the real one.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (platform::Factory()) return platform::Factory()();
    return platform::CreateWindowedDirect3D();
}
