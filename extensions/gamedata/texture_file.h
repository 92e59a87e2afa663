// Directory listings kept for the length of one level load, so that matching texture paths
// case-insensitively lists each directory once however many textures live in it.
#pragma once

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
