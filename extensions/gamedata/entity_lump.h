// The entity lump (lump 0): the level's text of entities, each a brace-delimited list of quoted key and
// value pairs. Read only for the spawn point; the text is the level's own, so it is trusted for nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A larger lump is not read: no spawn point.
const size_t kMaxEntityLumpBytes = 4u << 20;
// The game's own limits: a key or value of at most 1,024 characters, at most 64 pairs in an entity.
const size_t kMaxEntityStringChars = 1024;
const size_t kMaxEntityPairs = 64;
// Eye height above a spawn point's origin, as the game stands a player there.
const float kSpawnEyeHeight = 26.0f;

using EntityPairs = std::vector<std::pair<std::string, std::string>>;

// Calls visit for each entity of the text, in order; the text ends at `length` or its first NUL. False,
// with no further calls, as soon as the text is found malformed (a brace or quote missing, a string too
// long, too many pairs, stray characters); a malformed text has no usable entity at all.
bool ForEachEntity(const char* text, size_t length, const std::function<void(const EntityPairs&)>& visit);

// The first value of the key in the entity, or null.
const std::string* EntityValue(const EntityPairs& entity, const char* key);

struct SpawnPoint {
    float origin[3];
    float yawDegrees;  // about +Z, 0 = +X
};

// The first info_player_deathmatch with a sound origin, else the first info_player_start. Its yaw is
// `angle`, else the second of `angles`, else 0. False when the text is malformed or has no such entity.
bool FindSpawnPoint(const char* text, size_t length, SpawnPoint* spawn);

// The entity lump of a whole level file held in memory: false when the header is short or the lump lies
// outside the bytes or is larger than kMaxEntityLumpBytes.
bool EntityLumpOfLevelBytes(const uint8_t* bytes, size_t size, std::string* text);

// The same, read from the file at path (a regular file only), reading the header and the lump alone.
bool ReadEntityLump(const char* path, std::string* text);
