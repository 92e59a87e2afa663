/*
 * Turns the entries of a list into the levels one task has to draw, each with its source, output
 * folder and file stem. PlanBatch goes over the entries twice: first all of them, to settle
 * folders, stems and duplicates, then only the shard's own, opening archives as it meets them.
 * Tasks given the same list and files therefore agree on the names without talking to each other.
 * An entry that cannot be used still yields a level, with the reason in its problem.
 */
#include "tools/bsprender/batch_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "extensions/options/data_folder.h"
#include "platform/data_archive.h"

namespace {

// Folds only the text's ASCII letters, so the suffix has to be given in lower case.
bool EndsWithFolded(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Trailing slashes are ignored: "a/b/" gives "b". A path of nothing but slashes comes back
// unchanged.
std::string BaseName(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    size_t slash = path.rfind('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

// A name that is nothing but the suffix is kept whole, so ".pk3" does not become empty.
std::string WithoutSuffix(const std::string& name, size_t length) {
    return name.size() > length ? name.substr(0, name.size() - length) : name;
}

// A loose level's name: its file name without .bsp.
std::string LevelNameOf(const std::string& path) {
    std::string name = BaseName(path);
    return EndsWithFolded(name, ".bsp") ? WithoutSuffix(name, 4) : name;
}

// realpath fails when the file is not there; the fallback still gives a path to report. Its result
// is allocated with malloc, hence the free.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return AbsolutePath(path);
    std::string result = real;
    std::free(real);
    return result;
}

int64_t ModifiedNs(const struct stat& info) { return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec; }

// What the entry names, checked without opening it: a FIFO would block an open.
std::string FileProblem(const std::string& path, struct stat* info) {
    if (::stat(path.c_str(), info) != 0) return std::string("it can't be opened: ") + std::strerror(errno);
    if (S_ISDIR(info->st_mode)) return "it is a folder";
    if (!S_ISREG(info->st_mode)) return "it is not a regular file";
    return std::string();
}

// What the first pass of PlanBatch settles about a line, kept for the second. A duplicate stays in
// the list so that the positions InShard counts do not move.
struct Entry {
    ListLine line;
    bool archive = false;
    std::string path;  // absolute
    std::string folder;
    std::string stem;  // a level entry's
    int64_t sourceTime = -1;
    bool duplicate = false;
};

// The levels of one archive: members directly under maps/ whose name ends in .bsp, as the game lists them.
void ExpandArchive(const Entry& entry, std::vector<BatchLevel>* levels) {
    BatchLevel base;
    base.line = entry.line.number;
    base.listed = entry.line.text;
    base.archive = entry.path;
    base.folder = entry.folder;
    base.sourceTime = entry.sourceTime;
    auto set = platform::ArchiveSet::Open(std::string(), {entry.path});
    std::vector<platform::ArchiveMember> members = set->List("maps/", ".bsp");
    std::vector<std::string> problems = set->TakeProblems();
    // Stems need to differ only within this archive, since its output folder is shared with no
    // other.
    std::set<std::string> taken;
    size_t before = levels->size();
    for (const platform::ArchiveMember& member : members) {
        // Cuts the 5 characters of "maps/" and the 4 of ".bsp": "maps/e1m1.bsp" has 13, which
        // leaves 4, "e1m1".
        std::string name = member.name.substr(5, member.name.size() - 5 - 4);
        // Skips levels in deeper folders, such as maps/old/a.bsp, and a member named just
        // "maps/.bsp".
        if (name.empty() || name.find('/') != std::string::npos) continue;
        BatchLevel level = base;
        level.member = member.name;
        level.name = name;
        level.stem = UniqueName(SafeName(name), &taken);
        levels->push_back(std::move(level));
    }
    // No level was added, so the archive gets one record of its own that says why.
    if (levels->size() != before) return;
    BatchLevel refused = base;
    refused.stem = kArchiveRecordStem;
    refused.name = BaseName(entry.path);
    if (set->ArchiveCount() == 0 || !problems.empty()) {
        refused.problem = problems.empty() ? "it can't be read as an archive" : problems.front();
        // The archive's path opens the problem line; the record names the archive already.
        if (refused.problem.rfind(entry.path + ": ", 0) == 0) refused.problem.erase(0, entry.path.size() + 2);
        // With no members at all, the reading problem is the likely cause and is reported. If
        // there were members, only in deeper folders, the reason below replaces it.
        if (members.empty()) {
            levels->push_back(std::move(refused));
            return;
        }
    }
    refused.problem = "it holds no level (maps/<name>.bsp)";
    levels->push_back(std::move(refused));
}

}  // namespace

BatchPlan PlanBatch(const std::vector<ListLine>& lines, const Shard& shard) {
    BatchPlan plan;
    std::vector<Entry> entries;
    std::map<std::string, std::string> folderOfGroup;
    std::set<std::string> takenFolders;
    std::map<std::string, std::set<std::string>> takenStems;
    std::map<std::string, int> lineOfFile;
    for (const ListLine& line : lines) {
        Entry entry;
        entry.line = line;
        entry.archive = EndsWithFolded(line.text, ".pk3");
        struct stat info {};
        // A problem found while the list was split stands, and the file is then not looked at;
        // info stays zeroed and is not used.
        if (entry.line.problem.empty()) entry.line.problem = FileProblem(line.text, &info);
        const bool usable = entry.line.problem.empty();
        // Links are resolved for the path, while the output names further down come from the text
        // as listed, so a linked level keeps the name the list gives it.
        entry.path = usable ? RealPath(line.text) : AbsolutePath(line.text);
        if (usable) entry.sourceTime = ModifiedNs(info);
        // Output folders: one per archive, one per folder of loose levels.
        std::string group;
        std::string folderName;
        if (entry.archive) {
            // The prefixes keep archives and folders of loose levels apart as keys, even for equal
            // paths.
            group = "archive:" + entry.path;
            folderName = WithoutSuffix(BaseName(line.text), 4);
        } else {
            std::string dataFolder = LevelDataFolder(entry.path);
            group = "folder:" + (usable ? RealPath(dataFolder) : dataFolder);
            folderName = BaseName(dataFolder);
        }
        auto known = folderOfGroup.find(group);
        if (known == folderOfGroup.end()) {
            // Different groups with the same last component get different folders: two folders
            // called "maps" become "maps" and "maps~2".
            known = folderOfGroup.emplace(group, UniqueName(SafeName(folderName), &takenFolders)).first;
        }
        entry.folder = known->second;
        // Device and inode identify the file itself, so "a.bsp", "./a.bsp" and a link to it count
        // as one. An unusable entry has neither and goes by its path.
        std::string identity =
            usable ? "file:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) : "listed:" + entry.path;
        // emplace leaves an existing element alone, so seen.first gives the line that named the
        // file first.
        auto seen = lineOfFile.emplace(identity, line.number);
        if (!seen.second) {
            entry.duplicate = true;
            plan.notes.push_back("line " + std::to_string(line.number) + " names the same file as line " +
                                 std::to_string(seen.first->second) + ": it is drawn once");
        } else if (!entry.archive) {
            // Stems are unique per output folder, across all loose levels that share it.
            // Duplicates never get here, so they use up no name.
            entry.stem = UniqueName(SafeName(LevelNameOf(line.text)), &takenStems[entry.folder]);
        } else {
            entry.stem = kArchiveRecordStem;
        }
        entries.push_back(std::move(entry));
    }

    for (size_t position = 0; position < entries.size(); ++position) {
        const Entry& entry = entries[position];
        // Position counts every entry, duplicates included. A duplicate is dropped even if its
        // first mention falls to another shard, because that task draws it.
        if (!InShard(position, shard) || entry.duplicate) continue;
        if (entry.archive && entry.line.problem.empty()) {
            ExpandArchive(entry, &plan.levels);
            continue;
        }
        // Loose levels come here, and archives with a problem too, which become a single record
        // instead of being opened.
        BatchLevel level;
        level.line = entry.line.number;
        level.listed = entry.line.text;
        (entry.archive ? level.archive : level.levelFile) = entry.path;
        level.name = entry.archive ? BaseName(entry.line.text) : LevelNameOf(entry.line.text);
        level.folder = entry.folder;
        level.stem = entry.stem;
        level.problem = entry.line.problem;
        level.sourceTime = entry.sourceTime;
        plan.levels.push_back(std::move(level));
    }
    return plan;
}
