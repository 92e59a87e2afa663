// Any bytes as a shader script: read up to its first fault, in bounded time and memory.
#include <cstddef>
#include <cstdint>

#include "extensions/gamedata/shader_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ShaderTable table;
    ShaderScriptFault fault;
    ParseShaderScript(reinterpret_cast<const char*>(data), size, &table, &fault);
    return 0;
}
