// Reading one shader's block as the game reads it, and the game's finishing rules (sort, default
// colours and coordinates).
#pragma once

#include <string>
#include <string_view>

#include "extensions/look/shader_model.h"

// The block runs from its '{' to its '}'. Where the game would give up on the shader (an unknown
// keyword, more than 8 stages, more than 4 tcMods in a stage, no stages for a shader that is neither
// sky nor fog, a malformed block) the model's failure says why; the rest is as far as it was read.
ShaderModel ParseShaderModel(const std::string& name, const std::string& script, std::string_view body);

// A number as the game's atof reads one, in every locale: the longest leading decimal, else 0. Not
// finite (nan, inf, past the float range) reads 0 too.
float ParseScriptNumber(std::string_view word);
