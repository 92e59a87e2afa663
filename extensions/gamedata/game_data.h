// The data folder (the current directory) as the game finds names in it: for each name tried, the
// loose file first, then, with archives on, the folder's *.pk3 archives, the one whose file name sorts
// last first. Names that come from the data pass the one confinement check first; archive members
// are only ever read into memory. A folder's archive index and shader scripts are read once per
// program and kept for every level it opens from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extensions/level_extensions.h"
#include "extensions/gamedata/shader_script.h"
#include "platform/data_archive.h"
#include "platform/file_access.h"

class BspLevel;
class TextureDirectoryCache;

// Largest member inflated for an image, and for a level.
const size_t kMaxImageMemberBytes = size_t(64) << 20;
const size_t kMaxLevelMemberBytes = size_t(256) << 20;

// Where a data name was found.
struct DataLocation {
    bool loose = false;
    std::string path;  // loose: the relative path as spelled on disk; else the archive member's name
};

// An archive searched before the data folder's own (a collection run's add-on); none when path is empty.
struct GameDataAddOn {
    std::string path;
    bool folderArchives = true;  // false: the add-on is the only archive
};

class GameData {
public:
    // Loose first, then the archives. The name must already have passed IsNameInsideData.
    bool Locate(const std::string& name, TextureDirectoryCache& directories, DataLocation* where);
    bool Read(const DataLocation& where, size_t maxBytes, std::vector<uint8_t>* bytes);
    // Inflates the members in `reads` in the background, on every core, in their order.
    std::unique_ptr<platform::ArchiveSet::Batch> StartReads(std::vector<platform::ArchiveRead> reads, size_t maxBytes);
    // A message for a read that failed.
    void ReportFailedRead(const platform::ArchiveRead& read);

    // The shader scripts/*.shader found by the same search, parsed on first use.
    const ShaderTable& Shaders();

    // Lines for stderr ("<file>: <reason>"), each given once.
    void Report(std::string line);
    std::vector<std::string> TakeMessages();

    GameData(std::string folder, bool archives, GameDataAddOn addOn = GameDataAddOn());

private:
    platform::ArchiveSet& Archives();

    std::string folder_;  // empty when the current directory can't be named: then "." is meant
    bool archivesOn_;
    GameDataAddOn addOn_;
    std::unique_ptr<platform::ArchiveSet> archives_;
    bool shadersRead_ = false;
    ShaderTable shaders_;
    std::vector<std::string> messages_;
};

// Each data folder's index and shaders, kept by the program that reads them: the viewer opens level
// after level from one folder.
class GameDataFolders {
public:
    GameDataFolders();
    ~GameDataFolders();
    GameDataFolders(const GameDataFolders&) = delete;
    GameDataFolders& operator=(const GameDataFolders&) = delete;

    // The data of the current directory: archives read only when `archives` is set.
    GameData& ForCurrentFolder(bool archives);
    // Prints, once each, the lines the data reading has gathered: "<program>: <file>: <reason>".
    void PrintMessages(const char* program);
    // A collection run's add-on: the archive is searched before every data folder's archives, and
    // with folderArchives false it is the only one. Set before any data is read.
    void SetAddOnArchive(const std::string& path, bool folderArchives);

private:
    GameDataAddOn addOn_;
    std::map<std::pair<std::string, bool>, std::unique_ptr<GameData>> folders_;
};

// The folders the extensions name, or the set shared by levels made without a program.
GameDataFolders& FoldersOf(const LevelExtensions& extensions);

// "Find this data name, loose then archives, give me bytes": the data name is confined, looked up as
// the extensions say (loose only without archives) and read whole, refused past maxBytes.
bool ReadDataFile(const char* name, const LevelExtensions& extensions, size_t maxBytes, std::vector<uint8_t>* bytes);

// A level named by a data name that is not on disk where given: found in the data folder, loose or in
// an archive, and opened for reading (from memory when it comes from an archive).
std::FILE* OpenLevelFromData(const char* name, const LevelExtensions& extensions, FileOpenStatus* status);

// The surface textures of a level, found through the data search and, with shaders on, through the
// shader scripts; each record's image loaded as CreateResources loads it.
void LoadLevelTexturesFromData(BspLevel& level);

// FoldersOf(extensions).PrintMessages(program); with no extensions, the shared set's.
void PrintDataMessages(const char* program, const LevelExtensions& extensions = LevelExtensions());
