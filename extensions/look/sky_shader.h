// A parsed shader's skyParms as the sky computations take them.
#pragma once

#include "extensions/look/shader_model.h"
#include "extensions/look/sky_box.h"

// False when the shader is not a sky (no skyParms, or one the game stopped reading short).
bool SkyParmsOfShader(const ShaderModel& model, SkyParms* parms);
