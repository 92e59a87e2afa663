// Shader scripts (scripts/*.shader): blocks that name a surface and say how to draw it. The table
// keeps, per shader, the one image it shows (its editor image, and the image of its first stage that
// has one) and its block's text, parsed whole only for the shaders a level uses.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "extensions/gamedata/shader_tokens.h"
#include "platform/data_name_fold.h"

struct ShaderImages {
    std::string editorImage;  // qer_editorimage, or empty
    std::string stageImage;   // the first stage's map (not $lightmap or $whiteimage), clampMap or first animMap frame
    std::string script;       // the label of the script that defines it, for messages
    std::string body;         // the block, from its '{' to its '}'
};

// Shaders by folded name (ASCII lower case, '/' between components).
using ShaderTable = std::unordered_map<std::string, ShaderImages>;

// Adds every shader the script defines to the table; a name already there keeps its first definition.
// A malformed script is read up to the fault: false, with the fault, and the shaders completed before
// it are kept.
bool ParseShaderScript(const char* text, size_t length, ShaderTable* table, ShaderScriptFault* fault,
                       const std::string& script = std::string());

// The folded form of a name, as the table keys it.
using platform::FoldDataName;
