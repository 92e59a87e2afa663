/*
 * Pulls the entity text out of a level, held in memory or in a file, and scans it for the place
 * where a player starts. EntityLumpOfLevelBytes and ReadEntityLump both check the lump's extent
 * with EntityExtent before they copy any of it. The text then goes to FindSpawnPoint, which has
 * ForEachEntity split it with an EntityReader and turns candidates into spawn points through
 * SpawnOf and ParseNumbers. Nothing is kept between calls: results go out through pointers, and
 * failure is a false return.
 */
#include "extensions/gamedata/entity_lump.h"

#include <charconv>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bsp/bsp_records.h"
#include "platform/file_access.h"

namespace {

// Bytes up to a space are white space, as the game's own tokenizer takes them.
bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A cursor over text it does not own, so the text must outlive it. at_ only moves forward and
// stays at or before end_. Methods that look for a character skip white space first, even when
// they then return false.
class EntityReader {
public:
    EntityReader(const char* text, size_t length) : at_(text), end_(text + length) {
        const void* nul = std::memchr(text, '\0', length);
        if (nul != nullptr) end_ = static_cast<const char*>(nul);
    }

    // Skips white space; false at the end of the text.
    bool More() {
        while (at_ < end_ && IsSpace(*at_))
            ++at_;
        return at_ < end_;
    }

    bool Take(char c) {
        if (!More() || *at_ != c) return false;
        ++at_;
        return true;
    }

    bool Peek(char c) { return More() && *at_ == c; }

    // There are no escapes: a backslash is an ordinary character, and a line break may stand
    // inside a string. A failure after the opening quote leaves that quote consumed, so the caller
    // must give up rather than try again.
    bool QuotedString(std::string* out) {
        if (!Take('"')) return false;
        const char* start = at_;
        const void* quote = std::memchr(start, '"', static_cast<size_t>(end_ - start));
        if (quote == nullptr) return false;
        const char* close = static_cast<const char*>(quote);
        if (static_cast<size_t>(close - start) > kMaxEntityStringChars) return false;
        out->assign(start, close);
        at_ = close + 1;
        return true;
    }

private:
    const char* at_;
    const char* end_;
};

// Whitespace-separated numbers filling exactly `count` floats, every one finite.
bool ParseNumbers(const std::string& text, float* values, int count) {
    const char* at = text.data();
    const char* end = at + text.size();
    for (int i = 0; i < count; ++i) {
        while (at < end && IsSpace(*at))
            ++at;
        // std::from_chars accepts neither leading white space nor a plus sign, so both are passed
        // over by hand.
        if (at < end && *at == '+') ++at;
        std::from_chars_result result = std::from_chars(at, end, values[i]);
        // from_chars also reads words such as "inf" and "nan", hence the test for a finite value.
        if (result.ec != std::errc() || !std::isfinite(values[i])) return false;
        at = result.ptr;
        // A number must end at white space or at the end of the text: "1 2 3" gives three values,
        // while "1,2,3" stops at the first comma and fails.
        if (at < end && !IsSpace(*at)) return false;
    }
    while (at < end && IsSpace(*at))
        ++at;
    return at == end;
}

// The entity as a spawn point; false when its origin or angle is not a sound number.
bool SpawnOf(const EntityPairs& entity, SpawnPoint* spawn) {
    const std::string* origin = EntityValue(entity, "origin");
    if (origin == nullptr || !ParseNumbers(*origin, spawn->origin, 3)) return false;
    spawn->yawDegrees = 0.0f;
    if (const std::string* angle = EntityValue(entity, "angle")) {
        // An angle that is present but malformed rejects the entity; "angles" is not tried in its
        // place.
        return ParseNumbers(*angle, &spawn->yawDegrees, 1);
    }
    if (const std::string* angles = EntityValue(entity, "angles")) {
        float pitchYawRoll[3];
        if (!ParseNumbers(*angles, pitchYawRoll, 3)) return false;
        spawn->yawDegrees = pitchYawRoll[1];
    }
    return true;
}

// Copied with memcpy because the bytes need not be aligned for an int32_t. The value is taken in
// the machine's own byte order.
int32_t ReadInt32(const uint8_t* bytes) {
    int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Lump 0's extent from the first bytes of the file; false when it can't lie inside fileSize bytes or is
// too large to read for a spawn point.
bool EntityExtent(const uint8_t* header, long long fileSize, long long* offset, long long* length) {
    const size_t at = offsetof(BspHeader, lumps) + kLumpEntities * sizeof(BspLump);
    *offset = ReadInt32(header + at);
    *length = ReadInt32(header + at + 4);
    // Both values come from 32 bits, so their sum can't overflow a long long. Offset 1,000 with
    // length 200 needs a file of at least 1,200 bytes.
    return *offset >= 0 && *length >= 0 && *length <= static_cast<long long>(kMaxEntityLumpBytes) &&
           *offset + *length <= fileSize;
}

}  // namespace

bool ForEachEntity(const char* text, size_t length, const std::function<void(const EntityPairs&)>& visit) {
    EntityReader reader(text, length);
    EntityPairs entity;
    while (reader.More()) {
        if (!reader.Take('{')) return false;
        entity.clear();
        // At the end of the text Peek is false and QuotedString then fails, so an unclosed entity
        // can't loop forever. The limit is tested only when something other than the brace
        // follows: 64 pairs pass, a 65th fails.
        while (!reader.Peek('}')) {
            std::string key;
            std::string value;
            if (entity.size() == kMaxEntityPairs || !reader.QuotedString(&key) || !reader.QuotedString(&value)) {
                return false;
            }
            entity.emplace_back(std::move(key), std::move(value));
        }
        reader.Take('}');
        // Called before the rest of the text is checked, so a visitor's results count only once
        // the whole scan has returned true. The vector is reused for the next entity, so pointers
        // into it must not be kept.
        visit(entity);
    }
    return true;
}

const std::string* EntityValue(const EntityPairs& entity, const char* key) {
    for (const auto& pair : entity) {
        if (pair.first == key) return &pair.second;
    }
    return nullptr;
}

bool FindSpawnPoint(const char* text, size_t length, SpawnPoint* spawn) {
    bool haveDeathmatch = false;
    bool haveStart = false;
    SpawnPoint deathmatch{};
    SpawnPoint start{};
    bool sound = ForEachEntity(text, length, [&](const EntityPairs& entity) {
        const std::string* name = EntityValue(entity, "classname");
        if (name == nullptr) return;
        // The flag is set only when SpawnOf succeeds, so an entity with a bad origin is passed
        // over and a later one of the same class can still serve.
        if (!haveDeathmatch && *name == "info_player_deathmatch") {
            haveDeathmatch = SpawnOf(entity, &deathmatch);
        } else if (!haveStart && *name == "info_player_start") {
            haveStart = SpawnOf(entity, &start);
        }
    });
    if (!sound || (!haveDeathmatch && !haveStart)) return false;
    *spawn = haveDeathmatch ? deathmatch : start;
    return true;
}

bool EntityLumpOfLevelBytes(const uint8_t* bytes, size_t size, std::string* text) {
    if (bytes == nullptr || size < sizeof(BspHeader)) return false;
    long long offset = 0;
    long long length = 0;
    if (!EntityExtent(bytes, static_cast<long long>(size), &offset, &length)) return false;
    text->assign(reinterpret_cast<const char*>(bytes) + offset, static_cast<size_t>(length));
    return true;
}

bool ReadEntityLump(const char* path, std::string* text) {
    FileOpenStatus status;
    std::FILE* file = OpenRegularFile(path, &status);
    if (file == nullptr) return false;
    uint8_t header[sizeof(BspHeader)];
    long long fileSize = -1;
    if (std::fread(header, 1, sizeof header, file) == sizeof header && std::fseek(file, 0, SEEK_END) == 0) {
        // ftell gives -1 on failure, the same value that marks an unread header.
        fileSize = std::ftell(file);
    }
    long long offset = 0;
    long long length = 0;
    bool read = fileSize >= 0 && EntityExtent(header, fileSize, &offset, &length) &&
                std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    if (read) {
        text->resize(static_cast<size_t>(length));
        read = length == 0 || std::fread(&(*text)[0], 1, text->size(), file) == text->size();
    }
    std::fclose(file);
    if (!read) text->clear();
    return read;
}
