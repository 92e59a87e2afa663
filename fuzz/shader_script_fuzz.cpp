// Any bytes as a shader script: read up to its first fault, and every block it defines read whole as
// the game reads it, in bounded time and memory.
#include <cstddef>
#include <cstdint>

#include "extensions/gamedata/shader_script.h"
#include "extensions/look/shader_parse.h"
#include "extensions/look/tcmod.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ShaderTable table;
    ShaderScriptFault fault;
    ParseShaderScript(reinterpret_cast<const char*>(data), size, &table, &fault);
    for (const auto& [name, images] : table) {
        const ShaderModel model = ParseShaderModel(name, images.script, images.body);
        const float position[3] = {1.0f, 2.0f, 3.0f};
        for (int i = 0; i < model.stageCount; ++i) {
            float st[2] = {0.5f, 0.5f};
            ApplyTcMods(model.stages[i].tcMods, model.stages[i].tcModCount, 12.5, position, st);
        }
    }
    return 0;
}
