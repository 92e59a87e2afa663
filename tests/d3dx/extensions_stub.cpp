// Stands in for the device layer's lookup until it is linked in; the real one takes precedence.
#include "platform/linux/device_extensions.h"

namespace platform {

__attribute__((weak)) DeviceExtensions* ExtensionsOf(IDirect3DDevice9* device) {
    return dynamic_cast<DeviceExtensions*>(device);
}

}  // namespace platform
