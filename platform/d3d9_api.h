// Direct3D 9 as the viewer uses it. On Windows this is the SDK; elsewhere our own subset over
// OpenGL 3.3 core, with the same interfaces, types, constants and meaning.
#pragma once

#include "platform/win32_api.h"

#ifdef _WIN32
#include <d3d9.h>
#else
#include "platform/linux/d3d9_types.h"
#include "platform/linux/d3d9_interfaces.h"
#endif
