// Directory listings kept for the length of one level load, so that matching texture paths
// case-insensitively lists each directory once however many textures live in it.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class TextureDirectoryCache {
public:
    // The names in the directory, sorted; empty when it can't be listed.
    const std::vector<std::string>& Entries(const std::string& directory);

private:
    std::unordered_map<std::string, std::vector<std::string>> listings_;
};

// The image file of a texture name: ".jpg" before ".tga", under the current directory. The name lives
// in a buffer of `capacity` bytes; it is extended in place only when the extension fits, and a name
// with no terminator inside the buffer is left alone. On a case-sensitive file system a name that
// matches only case-insensitively is rewritten to the spelling found on disk. The cache, when given,
// keeps directory listings between calls (one per level load). A name that would leave the current
// directory (absolute, or with a ".." component) is left alone and no file is looked at; only regular
// files count as found.
void ResolveTextureFile(char* name, size_t capacity, TextureDirectoryCache* cache = nullptr);
