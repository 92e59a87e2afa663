// A parsed shader's fog: its fogParms for the fog volumes, the pass its surfaces get in a fog and
// how each of its stages fades.
#pragma once

#include "extensions/look/fog_density.h"
#include "extensions/look/fog_stages.h"
#include "extensions/look/shader_model.h"

// False when the shader has no full fogParms; the parms are then what the game would have (black, or
// the colour given, opaque at 1 unit).
bool FogParmsOfShader(const ShaderModel& model, FogParms* parms);

// The fog pass of a surface drawn with this shader inside a fog (its sort as the parser decided it).
FogPass FogPassOfShaderModel(const ShaderModel& model);

// How stage `stage` fades in a fog; kNone for a stage that is not there.
FogFade FogFadeOfShaderStage(const ShaderModel& model, int stage);
