// A collection run's list and where its outputs go: the lines of the list, the shard of them one task
// takes, the safe output names, and whether a level's outputs are already current. Decisions only: the
// run itself is in batch_run.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// One entry of the list: a line that is neither blank nor a '#' comment.
struct ListLine {
    int number = 0;       // 1-based line number in the list file
    std::string text;     // the line without its end (a trailing '\r' of a CRLF list dropped too)
    std::string problem;  // why the line names nothing we may open; empty when it is usable
};

// Splits the list's text into entries. A line holding a control character (a NUL, an escape, a '\r'
// inside it) is kept as an entry with a problem, so it costs its own record and shifts no shard.
std::vector<ListLine> ParseListText(const std::string& text);

struct Shard {
    int index = 0;
    int count = 1;
};

// "I/N", "auto" (a Slurm array task: (SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN) / SLURM_ARRAY_TASK_STEP of
// SLURM_ARRAY_TASK_COUNT) or "auto/N" (an indexed job's JOB_COMPLETION_INDEX of N). Empty: one shard of all.
// getenv looks a variable up (null when unset). False with the reason in error.
bool ParseShard(const std::string& spec, const std::function<const char*(const char*)>& getenv, Shard* shard,
                std::string* error);

// Entry `position` (0-based among the entries) belongs to the shard: every count-th from index.
inline bool InShard(size_t position, const Shard& shard) {
    return position % size_t(shard.count) == size_t(shard.index);
}

// Longest output name made from a name in the data, before its suffixes; the file system allows 255
// bytes, and ".thumb.png" plus a temporary file's ".tmp-XXXXXX" must still fit.
const size_t kMaxSafeName = 96;

// A name from an archive or a list made safe as one component of a path: letters, digits, '.', '_',
// '+' and '-' kept, every other byte '_', no leading '.', never empty, and shortened past kMaxSafeName
// with a hash of the whole name so distinct long names stay distinct. '~' and '@' never appear: the
// run adds those itself.
std::string SafeName(const std::string& name);

// name, or name~2, name~3 ... whichever is not yet in taken; it is then added to taken.
std::string UniqueName(const std::string& name, std::set<std::string>* taken);

// When is a level's output already made? Times in nanoseconds since the epoch; -1 for a file that
// is not there.
struct OutputTimes {
    int64_t source = -1;       // the .bsp or .pk3 the level comes from
    int64_t record = -1;       // its JSON record
    bool recordDrawn = false;  // the record says the level was drawn, so it has pictures
    int64_t picture = -1;
    int64_t thumbnail = -1;
};
// True when nothing need be made again: a record no older than the source, and, when that record says
// the level was drawn, both pictures no older than it either.
bool OutputsCurrent(const OutputTimes& times);
