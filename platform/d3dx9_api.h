// D3DX9 as the viewer uses it: math helpers, textures from files, mip filtering, fonts.
#pragma once

#include "platform/d3d9_api.h"

#ifdef _WIN32
#include <d3dx9.h>
#else
#include "platform/linux/d3dx9_types.h"
#include "platform/linux/d3dx9_functions.h"
#endif
