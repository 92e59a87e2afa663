// Shader scripts (scripts/*.shader): blocks that name a surface and say how to draw it. We draw one
// image per face, so only the image a shader shows is read from them: its editor image, and the image
// of its first stage that has one.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/data_name_fold.h"

struct ShaderImages {
    std::string editorImage;  // qer_editorimage, or empty
    std::string stageImage;   // the first stage's map (not $lightmap or $whiteimage), clampMap or first animMap frame
};

// Shaders by folded name (ASCII lower case, '/' between components).
using ShaderTable = std::unordered_map<std::string, ShaderImages>;

struct ShaderScriptFault {
    int line = 0;
    std::string reason;
};

// Adds every shader the script defines to the table; a name already there keeps its first definition.
// A malformed script is read up to the fault: false, with the fault, and the shaders completed before
// it are kept.
bool ParseShaderScript(const char* text, size_t length, ShaderTable* table, ShaderScriptFault* fault);

// The folded form of a name, as the table keys it.
using platform::FoldDataName;
