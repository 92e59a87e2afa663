/*
 * Finds data files by name among loose files and archives, reads them, and builds the shader table
 * from the scripts it finds. GameDataFolders keeps one GameData for each pair of current folder
 * and archive setting, and FoldersOf picks which GameDataFolders a level uses. A request checks
 * its name, has Locate fill a DataLocation and hands that to Read, which goes to disk or to the
 * archive set. Archives are opened and shaders parsed on first use, then kept. Problems gather as
 * messages until PrintMessages takes them.
 */
#include "extensions/gamedata/game_data.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/texture_file.h"

namespace {

const size_t kMaxScriptBytes = size_t(8) << 20;

#ifdef _WIN32
// Opening a file ignores case here already, so FindLoose can skip the search through directories.
const bool kCaseSensitiveFiles = false;
#else
// The data was made on a case-insensitive file system: its names need not match the case on disk.
const bool kCaseSensitiveFiles = true;
#endif

// Tested by opening the file, so one that exists but can't be opened counts as absent.
bool IsRegularFile(const std::string& path) {
    std::FILE* file = OpenRegularFile(path.c_str());
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Each component of `name` matched against the directory's entries without regard to ASCII case.
bool MatchLooseIgnoringCase(const std::string& name, TextureDirectoryCache& directories, std::string* matched) {
    // Walks down from the current folder one component at a time, keeping two paths: `directory`,
    // with its leading "./", is the key for the cache, and `matched` is the result, spelled as on
    // disk. If the disk holds Textures/Wall.tga, the name "textures//wall.TGA" gives
    // "Textures/Wall.tga"; the empty component between the slashes is skipped. Where entries
    // differ only in case, the first one listed wins.
    matched->clear();
    std::string directory = ".";
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string component = FoldDataName(name.data() + start, end - start);
        if (!component.empty()) {
            const std::vector<std::string>& entries = directories.Entries(directory);
            auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
                return FoldDataName(entry.data(), entry.size()) == component;
            });
            if (found == entries.end()) return false;
            if (!matched->empty()) matched->push_back('/');
            matched->append(*found);
            directory.append("/").append(*found);
        }
        start = end + 1;
    }
    return !matched->empty();
}

bool FindLoose(const std::string& name, TextureDirectoryCache& directories, std::string* path) {
    // The exact spelling is tried first: it costs one open, where the search may list several
    // directories. The name is relative to the process's current folder, not to GameData's
    // folder_, so that folder must still be current.
    if (IsRegularFile(name)) {
        *path = name;
        return true;
    }
    std::string matched;
    if (kCaseSensitiveFiles && MatchLooseIgnoringCase(name, directories, &matched) && IsRegularFile(matched)) {
        *path = matched;
        return true;
    }
    return false;
}

bool ReadLooseFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* bytes) {
    std::FILE* file = OpenRegularFile(path.c_str());
    if (file == nullptr) return false;
    bytes->clear();
    bool ok = true;
    const size_t kChunk = size_t(1) << 16;
    for (;;) {
        const size_t done = bytes->size();
        // Asks for up to one byte past the limit, which tells a full file from one too large. With
        // maxBytes 100,000 the requests are 65,536 and 34,465 bytes: a file of exactly 100,000
        // comes up one byte short and is accepted, a longer one reaches 100,001 and is refused.
        const size_t want = std::min(kChunk, maxBytes + 1 - done);
        bytes->resize(done + want);
        const size_t got = std::fread(bytes->data() + done, 1, want, file);
        bytes->resize(done + got);
        // ferror is checked before the short-read test below, or a read error would pass for the
        // end of the file.
        if (bytes->size() > maxBytes || std::ferror(file)) {
            ok = false;
            break;
        }
        if (got < want) break;
    }
    std::fclose(file);
    // Assigning a new vector, unlike clear(), also gives up the memory of the partial read.
    if (!ok) *bytes = std::vector<uint8_t>();
    return ok;
}

// The suffix must itself be given in folded form, as only the name has been folded.
bool EndsWithFolded(const std::string& folded, const char* suffix) {
    const size_t length = std::char_traits<char>::length(suffix);
    return folded.size() >= length && folded.compare(folded.size() - length, length, suffix) == 0;
}

}  // namespace

GameData::GameData(std::string folder, bool archives, GameDataAddOn addOn)
    : folder_(std::move(folder)), archivesOn_(archives), addOn_(std::move(addOn)) {}

GameDataFolders::GameDataFolders() = default;
GameDataFolders::~GameDataFolders() = default;

GameData& GameDataFolders::ForCurrentFolder(bool archives) {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error) folder.clear();
    // The map holds pointers, so the reference returned stays good when other folders are added.
    // If the current folder can't be found, the empty name serves as the key.
    std::unique_ptr<GameData>& data = folders_[std::make_pair(folder, archives)];
    if (data == nullptr) data = std::make_unique<GameData>(folder, archives, addOn_);
    return *data;
}

// Reaches only GameData objects made afterwards; those already in folders_ keep the add-on they
// were built with. Call it before the first lookup in a folder.
void GameDataFolders::SetAddOnArchive(const std::string& path, bool folderArchives) {
    addOn_ = GameDataAddOn{path, folderArchives};
}

// Goes through every folder used so far, not just the current one. Taking the messages empties
// them, so each is printed once.
void GameDataFolders::PrintMessages(const char* program) {
    for (auto& [key, data] : folders_) {
        (void)key;
        for (const std::string& line : data->TakeMessages())
            std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    }
}

GameDataFolders& FoldersOf(const LevelExtensions& extensions) {
    if (extensions.dataFolders != nullptr) return *extensions.dataFolders;
    // Never destroyed: a level of a test may outlive the others' static objects.
    static GameDataFolders& shared = *new GameDataFolders;
    return shared;
}

// Only reached with archives on.
platform::ArchiveSet& GameData::Archives() {
    // Opened on first use and kept. Without an add-on, a name found loose never gets this far.
    if (archives_ == nullptr) {
        // By its full path: the archives are indexed in the background.
        archives_ = addOn_.path.empty()
                        ? platform::ArchiveSet::Open(folder_)
                        : platform::ArchiveSet::Open(addOn_.folderArchives ? folder_ : std::string(), {addOn_.path});
    }
    return *archives_;
}

// Search order is the add-on archive, then loose files, then the remaining archives. `where` is
// written only when the name is found.
bool GameData::Locate(const std::string& name, TextureDirectoryCache& directories, DataLocation* where) {
    platform::ArchiveMember member;
    // An add-on is over the whole base data, its loose files too: the add-on's own level is drawn even
    // when the base data holds a loose one of that name. It is the set's first archive.
    if (archivesOn_ && !addOn_.path.empty() && Archives().Find(name.c_str(), &member) && member.archive == 0) {
        where->loose = false;
        where->path = member.name;
        return true;
    }
    if (FindLoose(name, directories, &where->path)) {
        where->loose = true;
        return true;
    }
    if (!archivesOn_) return false;
    if (!Archives().Find(name.c_str(), &member)) return false;
    where->loose = false;
    where->path = member.name;
    return true;
}

// Archive failures are reported here, loose ones are not: a caller that wants a message for a
// loose file must report it itself, as Shaders does.
bool GameData::Read(const DataLocation& where, size_t maxBytes, std::vector<uint8_t>* bytes) {
    if (where.loose) return ReadLooseFile(where.path, maxBytes, bytes);
    platform::ArchiveRead read;
    read.name = where.path;
    read.ok = Archives().Read(where.path.c_str(), maxBytes, &read.bytes, &read.problem);
    if (!read.ok) ReportFailedRead(read);
    *bytes = std::move(read.bytes);
    return read.ok;
}

// Needs archives on. Failures are not reported at this point, unlike those in Read.
std::unique_ptr<platform::ArchiveSet::Batch> GameData::StartReads(std::vector<platform::ArchiveRead> reads,
                                                                  size_t maxBytes) {
    return Archives().StartReads(std::move(reads), maxBytes);
}

void GameData::ReportFailedRead(const platform::ArchiveRead& read) {
    platform::ArchiveMember member;
    // The archive is looked up again by name so that the message can begin with its path; -1
    // stands for a name found in no archive.
    const int rank = Archives().Find(read.name.c_str(), &member) ? member.archive : -1;
    Report(Archives().ArchivePath(rank) + ": " + read.name + ": " + read.problem);
}

const ShaderTable& GameData::Shaders() {
    if (shadersRead_) return shaders_;
    // Set before any work, so the scripts are read once even if some fail, and their problems are
    // not reported again on later calls.
    shadersRead_ = true;

    // Loose scripts first, then each archive's in search order; a script name found loose or in an
    // earlier archive hides the same name further on.
    struct Script {
        std::string folded;
        DataLocation where;
        std::string label;
    };
    std::vector<Script> scripts;
    TextureDirectoryCache directories;
    std::string scriptFolder;
    if (MatchLooseIgnoringCase("scripts", directories, &scriptFolder)) {
        std::vector<Script> loose;
        for (const std::string& entry : directories.Entries("./" + scriptFolder)) {
            const std::string folded = FoldDataName(entry.data(), entry.size());
            if (!EndsWithFolded(folded, ".shader")) continue;
            const std::string path = scriptFolder + "/" + entry;
            if (!IsNameInsideData(path.c_str()) || !IsRegularFile(path)) continue;
            loose.push_back(Script{"scripts/" + folded, DataLocation{true, path}, path});
        }
        // Sorted so that the parse order does not depend on how the directory happens to list its
        // entries.
        std::sort(loose.begin(), loose.end(), [](const Script& a, const Script& b) { return a.folded < b.folded; });
        scripts = std::move(loose);
    }
    if (archivesOn_) {
        for (const platform::ArchiveMember& member : Archives().List("scripts/", ".shader")) {
            // 8 is the length of "scripts/", so a further slash means a subfolder:
            // "scripts/a.shader" is kept, "scripts/old/a.shader" is not.
            if (member.name.find('/', 8) != std::string::npos || !IsNameInsideData(member.name.c_str())) continue;
            bool hidden = false;
            // Accepted members join `scripts` at once, so this one test covers both loose scripts
            // and those of earlier archives.
            for (const Script& script : scripts)
                hidden = hidden || script.folded == member.name;
            if (hidden) continue;
            scripts.push_back(Script{member.name, DataLocation{false, member.name},
                                     Archives().ArchivePath(member.archive) + ": " + member.name});
        }
    }

    std::vector<uint8_t> text;
    for (const Script& script : scripts) {
        if (!Read(script.where, kMaxScriptBytes, &text)) {
            // Read has already reported a failed archive member; a second message is avoided by
            // reporting only loose files.
            if (script.where.loose) Report(script.label + ": cannot be read");
            continue;
        }
        ShaderScriptFault fault;
        // Each script adds to the same table, and a fault in one does not stop those after it.
        if (!ParseShaderScript(reinterpret_cast<const char*>(text.data()), text.size(), &shaders_, &fault,
                               script.label)) {
            Report(script.label + ": line " + std::to_string(fault.line) + ": " + fault.reason +
                   "; the rest of the file is ignored");
        }
    }
    return shaders_;
}

void GameData::Report(std::string line) { messages_.push_back(std::move(line)); }

std::vector<std::string> GameData::TakeMessages() {
    // Looks at archives_ directly, since calling Archives() would open the set merely to ask for
    // its problems. Those come ahead of GameData's own messages.
    std::vector<std::string> lines = archives_ != nullptr ? archives_->TakeProblems() : std::vector<std::string>();
    for (std::string& line : messages_)
        lines.push_back(std::move(line));
    messages_.clear();
    return lines;
}

bool ReadDataFile(const char* name, const LevelExtensions& extensions, size_t maxBytes, std::vector<uint8_t>* bytes) {
    if (!IsNameInsideData(name)) return false;
    GameData& data = FoldersOf(extensions).ForCurrentFolder(extensions.archives);
    // The directory cache lives for this call only, so the next call lists the directories afresh.
    TextureDirectoryCache directories;
    DataLocation where;
    return data.Locate(name, directories, &where) && data.Read(where, maxBytes, bytes);
}

std::FILE* OpenLevelFromData(const char* name, const LevelExtensions& extensions, FileOpenStatus* status) {
    *status = FileOpenStatus::kMissing;
    if (!IsNameInsideData(name)) return nullptr;
    // Archives are searched here whatever extensions.archives says.
    GameData& data = FoldersOf(extensions).ForCurrentFolder(true);
    TextureDirectoryCache directories;
    DataLocation where;
    if (!data.Locate(name, directories, &where)) return nullptr;
    if (where.loose) return OpenRegularFile(where.path.c_str(), status);
    std::vector<uint8_t> bytes;
    // A member that is found but can't be read leaves the status at kMissing; the reason is among
    // the data messages.
    if (!data.Read(where, kMaxLevelMemberBytes, &bytes)) return nullptr;
    std::FILE* file = platform::OpenBytesAsFile(std::move(bytes));
    if (file != nullptr) *status = FileOpenStatus::kOpened;
    return file;
}

void PrintDataMessages(const char* program, const LevelExtensions& extensions) {
    FoldersOf(extensions).PrintMessages(program);
}
