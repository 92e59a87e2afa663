/*
 * Turns the data options into the folder a level's images are read from, and words the message for
 * a level that got none. The shared state is the process's current folder: relative paths are read
 * against it and EnterDataFolder moves it. So ResolveTexturesFolder has to run before the first
 * move, and MissingImagesLine while the folder searched is still the current one.
 */
#include "extensions/options/data_folder.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bsp/bsp_level.h"
#include "platform/file_access.h"

namespace {

namespace fs = std::filesystem;

bool IsMapsFolder(const fs::path& folder) {
    const std::string name = folder.filename().string();
    const char kMaps[] = "maps";
    if (name.size() != sizeof kMaps - 1) return false;
    // The cast keeps a byte above 127 from reaching tolower as a negative value, which is
    // undefined.
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kMaps[i]) return false;
    }
    return true;
}

}  // namespace

std::string LevelDataFolder(const std::string& levelPath) {
    // "/data/maps/x.bsp" gives "/data/maps" here and "/data" in the end; a bare "x.bsp" gives an
    // empty path, returned as ".". The root is its own parent, so without the root_path test the
    // loop below would not end.
    fs::path folder = fs::path(levelPath).parent_path();
    // "a/maps/" and "a/maps" name the same folder.
    while (!folder.empty() && !folder.has_filename() && folder != folder.root_path()) {
        folder = folder.parent_path();
    }
    if (IsMapsFolder(folder)) folder = folder.parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string DataFolderFor(const CommandLine& options, const std::string& levelPath) {
    if (!options.texturesDir.empty()) return options.texturesDir;
    // Made absolute first, so that the answer still names the same folder after the current one
    // has moved.
    if (options.levelData) return LevelDataFolder(AbsolutePath(levelPath));
    return std::string();
}

std::string AbsolutePath(const std::string& path) {
    // An empty path stays empty, since in the options it means "not given".
    if (path.empty() || fs::path(path).is_absolute()) return path;
    return AbsoluteFilePath(path);
}

std::string LevelFilePath(const CommandLine& options, const std::string& path) {
    const std::string here = AbsolutePath(path);
    if (options.texturesDir.empty() || path.empty() || fs::path(path).is_absolute()) return here;
    std::error_code error;
    // Whatever is there (a broken link aside) is the level meant, even one that can't be read.
    if (fs::exists(fs::status(fs::path(here), error))) return here;
    // With --textures /data, "maps/x.bsp" becomes "/data/maps/x.bsp". Nothing checks that this
    // file exists; a wrong name shows up only when the level is opened.
    return (fs::path(options.texturesDir) / fs::path(path)).lexically_normal().string();
}

bool ResolveTexturesFolder(CommandLine& options, std::string& error) {
    if (options.texturesDir.empty()) return true;
    std::error_code failure;
    if (!fs::is_directory(fs::path(options.texturesDir), failure)) {
        error = "cannot enter textures folder '" + options.texturesDir + "'";
        return false;
    }
    // Changed only after the folder has been found, so a failure leaves the options as given.
    options.texturesDir = AbsolutePath(options.texturesDir);
    return true;
}

bool EnterDataFolder(const std::string& folder) {
    std::error_code error;
    fs::current_path(fs::path(folder), error);
    return !error;
}

std::string MissingImagesLine(Program program, const CommandLine& options, const std::string& levelPath) {
    std::error_code error;
    const std::string folder = fs::current_path(error).string();
    std::string line = std::string(ProgramName(program)) + ": " + levelPath + ": none of its images was found under " +
                       (error ? std::string("the current folder") : folder) + " (textures/<name>.jpg or .tga" +
                       (options.archives ? ", loose or in its .pk3 archives" : "") + ")";
    std::string given;
    // Both lambdas put their separator before every item but the first, so neither list ends in a
    // stray comma.
    const auto give = [&given](const char* option) { given += (given.empty() ? "" : ", ") + std::string(option); };
    if (!options.texturesDir.empty()) give("--textures DIR");
    if (options.levelData) give("--level-data");
    if (options.archives) give("--archives");
    if (options.shaders) give("--shaders");
    line += given.empty() ? "; no data option given" : "; given: " + given;

    // What might find them, of what was not given; --textures and --level-data replace each other.
    std::string advice;
    const auto advise = [&advice](const char* text) {
        advice += (advice.empty() ? "; " : ", or ") + std::string(text);
    };
    if (options.texturesDir.empty()) {
        advise(options.levelData ? "name the folder that holds textures/ with --textures DIR instead"
                                 : "name the folder that holds textures/ with --textures DIR");
    }
    if (!options.levelData) {
        advise(options.texturesDir.empty() ? "give --level-data to take it from the level's path"
                                           : "give --level-data instead to take it from the level's path");
    }
    if (!options.archives) advise("give --archives to look in its .pk3 archives too");
    return line + advice;
}

void ReportMissingImages(Program program, const CommandLine& options, const std::string& levelPath,
                         const BspLevel* level) {
    // One image found is enough to stay silent. A null texture array with a positive count is
    // reported as none found.
    if (level == nullptr || level->textureCount <= 0) return;
    if (level->textures != nullptr) {
        for (int32_t i = 0; i < level->textureCount; ++i) {
            if (level->textures[i] != nullptr) return;
        }
    }
    std::fprintf(stderr, "%s\n", MissingImagesLine(program, options, levelPath).c_str());
}
