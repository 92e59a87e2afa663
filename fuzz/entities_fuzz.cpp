// libFuzzer target: any bytes as an entity lump, and as a whole level file whose lump 0 is read. The
// parser keeps to the bounds it was given and to the game's limits; a crash, a sanitizer report or a
// broken limit is a finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "extensions/gamedata/entity_lump.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "entities_fuzz: %s\n", what);
        std::abort();
    }
}

void ParseText(const char* text, size_t length) {
    ForEachEntity(text, length, [](const EntityPairs& entity) {
        Check(entity.size() <= kMaxEntityPairs, "more pairs than the game's limit");
        for (const auto& pair : entity) {
            Check(pair.first.size() <= kMaxEntityStringChars && pair.second.size() <= kMaxEntityStringChars,
                  "a string longer than the game's limit");
        }
    });
    SpawnPoint spawn{};
    if (FindSpawnPoint(text, length, &spawn)) {
        Check(std::isfinite(spawn.origin[0]) && std::isfinite(spawn.origin[1]) && std::isfinite(spawn.origin[2]) &&
                  std::isfinite(spawn.yawDegrees),
              "a spawn point that is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so any read past the end is the sanitizer's to see.
    std::string exact(reinterpret_cast<const char*>(data), size);
    ParseText(exact.data(), exact.size());
    std::string lump;
    if (EntityLumpOfLevelBytes(data, size, &lump)) {
        Check(lump.size() <= kMaxEntityLumpBytes && lump.size() <= size, "a lump beyond its bounds");
        ParseText(lump.data(), lump.size());
    }
    return 0;
}
