// Lightmaps a level names beyond its lightmap lump, read from image files beside it. The level
// compiler's external-lightmap mode leaves the lump empty and writes <level folder>/<level>/lm_0000.tga,
// lm_0001.tga, ...; each face keeps its lightmap index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/level_records.h"
#include "extensions/level_extensions.h"
#include "platform/d3dx9_api.h"

class ExternalLightmaps {
public:
    ExternalLightmaps() = default;
    ~ExternalLightmaps() { Release(); }
    ExternalLightmaps(const ExternalLightmaps&) = delete;
    ExternalLightmaps& operator=(const ExternalLightmaps&) = delete;

    // Makes a lightmap texture from the file of every lightmap index at or past the lump that a drawn
    // face names. The files decode (and are brightened and filtered) alongside the level's other
    // images, and are ready when the textures are. Needs the level's device and faces.
    void Start(IDirect3DDevice9* device, const LevelRecords& level, const std::string& levelPath);
    void Release();

    // The texture of a lightmap index past the lump; null when none was loaded for it.
    IDirect3DTexture9* Find(int32_t index) const;
    int Named() const { return static_cast<int>(entries_.size()); }
    int Loaded() const;
    int Missing() const { return Named() - Loaded(); }

private:
    struct Entry {
        int32_t index;
        IDirect3DTexture9* texture;
    };
    void Submit(Entry& entry);

    IDirect3DDevice9* device_ = nullptr;  // not owned
    std::string levelPath_;
    LevelExtensions extensions_;
    std::vector<Entry> entries_;  // sorted by index
    int64_t texelsKept_ = 0;
};

// <folder of the level>/<level name>/lm_NNNN.tga (at least four digits); "" when the level's file
// name gives no name.
std::string ExternalLightmapPath(const std::string& levelPath, int32_t index);
// maps/<level name>/lm_NNNN.tga: the same file inside the game's archives.
std::string ExternalLightmapArchiveName(const std::string& levelPath, int32_t index);

// "<program>: <path>: N of M external lightmaps are missing or unreadable", or "" when all loaded.
std::string ExternalLightmapsLine(const char* program, const char* path, const ExternalLightmaps& lightmaps);
