// What a collection run will draw: each list entry resolved to its levels (a .pk3 to every maps/*.bsp
// directly inside it) with the output names they get. Names come from the whole list, not the shard, so
// every task of an array names every level alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bsprender/batch_list.h"

// The name an archive's own record takes when the archive yields no level: never a level's safe name.
const char* const kArchiveRecordStem = "@archive";

struct BatchLevel {
    int line = 0;             // in the list
    std::string listed;       // the entry as listed
    std::string levelFile;    // a .bsp entry: its absolute path
    std::string archive;      // a .pk3 entry: its absolute path
    std::string member;       // the level in the archive, as its data name (maps/<name>.bsp)
    std::string name;         // the level's own name, as the data spells it
    std::string folder;       // the output folder under the run's folder: a safe name
    std::string stem;         // the outputs' name in it: a safe name, or kArchiveRecordStem
    std::string problem;      // why it is refused before any drawing; empty when it is to be drawn
    int64_t sourceTime = -1;  // the source's modification time (ns), -1 when it has none
};

struct BatchPlan {
    std::vector<BatchLevel> levels;  // of the shard, in list order
    std::vector<std::string> notes;  // entries drawn once though listed more than once
};

// Relative entries are taken against the current folder.
BatchPlan PlanBatch(const std::vector<ListLine>& lines, const Shard& shard);
