// Where a level's data is looked up: images (textures/<name>.jpg or .tga), and with the game-data options
// the archives and shader scripts. The one decision both programs make before each level they load.
#pragma once

#include <string>

#include "extensions/options/command_line.h"

// The folder holding the level's maps/ folder when the level lies in one, else the level's own folder.
std::string LevelDataFolder(const std::string& levelPath);

// The data folder for the level: the --textures folder, with --level-data the level's, else "" (the
// current folder stays the data folder, the start-up folder unless an option moved it).
std::string DataFolderFor(const CommandLine& options, const std::string& levelPath);

// The path against the current folder; unchanged when it is absolute or can't be made so.
std::string AbsolutePath(const std::string& path);

// The level file a path names, absolute: a relative path is taken against the current folder (the
// start-up folder until a level moves it) and, with --textures, when nothing is there, against that
// folder, as the level's name inside the data.
std::string LevelFilePath(const CommandLine& options, const std::string& path);

// Makes the --textures folder absolute against the start-up folder, so that entering it once does not
// move what it names for the next level. False when it names no folder.
bool ResolveTexturesFolder(CommandLine& options, std::string& error);

// Makes the folder the current one, where images are looked up; false when it can't be entered.
bool EnterDataFolder(const std::string& folder);

// The line for a level that loaded with none of its images found: the folder they were looked for
// in (the current folder), the data options given, and only those not given that could help.
std::string MissingImagesLine(Program program, const CommandLine& options, const std::string& levelPath);

class BspLevel;

// Prints MissingImagesLine when the level has textures and not one of their images was found.
void ReportMissingImages(Program program, const CommandLine& options, const std::string& levelPath,
                         const BspLevel* level);
