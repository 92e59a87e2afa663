// A parsed shader's deformVertexes as the deform computations take them.
#pragma once

#include "extensions/look/deform_vertices.h"
#include "extensions/look/shader_model.h"

// Up to kMaxDeforms, in the shader's order. Kinds we do not draw (projectionShadow, which needs the
// game's entities, text0..7, which needs its scoreboard text, and unknown ones) are left out, as the
// game's own world surfaces draw them as nothing.
int DeformsOfShader(const ShaderModel& model, Deform out[kMaxDeforms]);
