#include "platform/linux/d3d9_factory.h"

namespace platform {

// Replaced by the GL Direct3D object once the windowed device exists.
IDirect3D9* CreateWindowedDirect3D() { return nullptr; }

}  // namespace platform
