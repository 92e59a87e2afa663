/*
 * Turns a list's text into numbered entries, works out which share of them one task takes, makes
 * output names and decides whether outputs are up to date. None of it touches the file system:
 * variables come through the getenv argument and file times through OutputTimes. SafeName and
 * UniqueName work as a pair, the first mapping a name to harmless bytes and the second separating
 * names that became equal.
 */
#include "tools/bsprender/batch_list.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

bool ParseCount(const std::string& text, long minimum, long* value) {
    // Digits only, so signs and spaces are refused. At most nine of them keep the value below
    // 1,000,000,000, which fits both long and the int that ParseShard narrows it to.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    return *value >= minimum;
}

bool EnvNumber(const std::function<const char*(const char*)>& getenv, const char* name, long minimum, long* value,
               std::string* error) {
    const char* text = getenv(name);
    if (text == nullptr) {
        *error = std::string("--shard auto: ") + name + " is not set";
        return false;
    }
    if (!ParseCount(text, minimum, value)) {
        *error = std::string("--shard auto: ") + name + " is '" + text + "', not a number";
        return false;
    }
    return true;
}

}  // namespace

std::vector<ListLine> ParseListText(const std::string& text) {
    std::vector<ListLine> lines;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++number;
        std::string line = text.substr(start, end - start);
        // A last line without a newline ends at text.size(), which puts start one past it and ends
        // the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        ListLine entry;
        entry.number = number;
        // Leading and trailing blanks stay, since they may belong to a file name.
        entry.text = line;
        for (unsigned char c : line) {
            if (c < 0x20 || c == 0x7f) {
                entry.problem = "the line holds control characters";
                break;
            }
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

bool ParseShard(const std::string& spec, const std::function<const char*(const char*)>& getenv, Shard* shard,
                std::string* error) {
    *shard = Shard();
    // *shard is already the default here, index 0 of 1, which takes every entry.
    if (spec.empty()) return true;
    long index = 0;
    long count = 0;
    if (spec == "auto") {
        long id = 0;
        long minimum = 0;
        long step = 1;
        // Reached only when the Slurm id is unset; with both variables set, Slurm's is used.
        if (getenv("SLURM_ARRAY_TASK_ID") == nullptr && getenv("JOB_COMPLETION_INDEX") != nullptr) {
            *error = "--shard auto: an indexed job gives no count; give it as --shard auto/N";
            return false;
        }
        if (!EnvNumber(getenv, "SLURM_ARRAY_TASK_ID", 0, &id, error) ||
            !EnvNumber(getenv, "SLURM_ARRAY_TASK_COUNT", 1, &count, error)) {
            return false;
        }
        // Ids need not start at 0 nor step by 1 (--array=3-9:2).
        if (getenv("SLURM_ARRAY_TASK_MIN") != nullptr && !EnvNumber(getenv, "SLURM_ARRAY_TASK_MIN", 0, &minimum, error))
            return false;
        if (getenv("SLURM_ARRAY_TASK_STEP") != nullptr && !EnvNumber(getenv, "SLURM_ARRAY_TASK_STEP", 1, &step, error))
            return false;
        if (id < minimum || (id - minimum) % step != 0) {
            *error = "--shard auto: SLURM_ARRAY_TASK_ID " + std::to_string(id) + " is not on the array's steps";
            return false;
        }
        // With --array=3-9:2 the ids are 3, 5, 7 and 9, so id 7 gives (7 - 3) / 2 = 2, the third
        // of four shards.
        index = (id - minimum) / step;
    } else if (spec.rfind("auto/", 0) == 0) {
        if (!ParseCount(spec.substr(5), 1, &count)) {
            *error = "bad --shard '" + spec + "': expected auto/N, N at least 1";
            return false;
        }
        if (!EnvNumber(getenv, "JOB_COMPLETION_INDEX", 0, &index, error)) {
            *error = "--shard auto/N: JOB_COMPLETION_INDEX is not set or not a number";
            return false;
        }
    } else {
        size_t slash = spec.find('/');
        if (slash == std::string::npos || !ParseCount(spec.substr(0, slash), 0, &index) ||
            !ParseCount(spec.substr(slash + 1), 1, &count)) {
            *error = "bad --shard '" + spec + "': expected I/N (0 <= I < N), auto or auto/N";
            return false;
        }
    }
    // InShard compares a remainder of the count with the index, so an index at or above the count
    // would match no entry.
    if (index >= count) {
        *error = "--shard: task " + std::to_string(index) + " is not below the count " + std::to_string(count);
        return false;
    }
    shard->index = static_cast<int>(index);
    shard->count = static_cast<int>(count);
    return true;
}

std::string SafeName(const std::string& name) {
    std::string safe;
    for (unsigned char c : name) {
        // Explicit ranges keep the result independent of the locale. Different names can become
        // equal here: "a b" and "a_b" both give "a_b".
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
        safe.push_back(kept ? static_cast<char>(c) : '_');
    }
    // No hidden file, no "." or "..": the first character is never a dot.
    if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
    if (safe.size() > kMaxSafeName) {
        // FNV-1a of the whole name: the shortened names of two long names still differ.
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
        // The tail is '-' and 16 hex digits, 17 characters, so 79 are kept of the name and the
        // result is exactly 96 long.
        safe.resize(kMaxSafeName - 17);
        safe += tail;
    }
    return safe;
}

std::string UniqueName(const std::string& name, std::set<std::string>* taken) {
    std::string unique = name;
    // A second "e1m1" becomes "e1m1~2" and a third "e1m1~3". SafeName never leaves a '~', so a
    // suffixed name cannot equal another safe name.
    for (int n = 2; taken->count(unique) != 0; ++n)
        unique = name + "~" + std::to_string(n);
    taken->insert(unique);
    return unique;
}

bool OutputsCurrent(const OutputTimes& times) {
    // Equal times count as current. A missing record is -1 and always means making the outputs
    // again.
    if (times.record < 0 || times.record < times.source) return false;
    if (!times.recordDrawn) return true;
    // The tests against 0 matter when the source's time is itself -1: a missing picture, also -1,
    // would otherwise pass as no older.
    return times.picture >= times.source && times.thumbnail >= times.source && times.picture >= 0 &&
           times.thumbnail >= 0;
}
