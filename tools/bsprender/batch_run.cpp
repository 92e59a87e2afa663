/*
 * Draws the listed levels, each in a forked child process, so that a crash, a hang or too much
 * memory costs one level and not the run. RunBatch checks the options, makes the output folder and
 * hands the plan to Run::Go. Go passes over levels whose outputs are still current, then runs one
 * loop that starts workers, reads their pipes and reaps them. Judge turns a worker's end into a
 * verdict, and Run::Finish writes that into the level's JSON record. Those records carry the state
 * between runs: a level without a readable one is taken up again.
 */
#include "tools/bsprender/batch_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "extensions/options/data_folder.h"
#include "platform/data_archive.h"
#include "platform/file_access.h"
#include "platform/linux/atomic_output.h"
#include "platform/printable_name.h"
#include "tools/bsprender/batch_json.h"
#include "tools/bsprender/batch_list.h"
#include "tools/bsprender/batch_plan.h"
#include "tools/bsprender/batch_worker.h"
#include "tools/bsprender/render_job.h"

namespace {

using Clock = std::chrono::steady_clock;

// The message in RunBatch spells this limit out as 64 MB, so the two have to change together.
const size_t kMaxListBytes = size_t(64) << 20;
const size_t kMaxWorkerOutput = size_t(64) << 10;  // of each stream: a level's messages, not its data
// A record above this size reads as no record at all, and its level is drawn again.
const size_t kMaxRecordBytes = size_t(1) << 20;
const int kDefaultWorkerMemoryMb = 4096;

// The handler only stores the number, which is all a signal handler can do with certainty; the
// loop in Run::Go looks at it between steps. Zero means no stop was asked for, and a later signal
// overwrites an earlier one.
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void NoteStop(int signal) { gStopSignal = signal; }

// Names from archives reach the terminal escaped.
void Say(const std::string& line) { std::fprintf(stderr, "bsprender: %s\n", platform::PrintableName(line).c_str()); }

// The affinity mask comes first because it counts only the cores this process may run on, as when
// a scheduler or taskset has narrowed them. The count of online cores is the fallback, and the
// result is at least 1, so Run::Go can divide by it.
int CoresAvailable() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// Gives -1 for a missing file and for anything but a regular file. The use of lstat means a
// symbolic link counts as no file, even when it points at one.
int64_t ModifiedNs(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// On false the text may hold a partial read, so callers must not use it. A file of exactly
// maxBytes is accepted.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text) {
    std::FILE* file = OpenRegularFile(path.c_str());
    if (file == nullptr) return false;
    text->clear();
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text->append(buffer, got);
        // Stops at the first chunk past the limit, so an endless or huge file costs at most one
        // buffer more than maxBytes.
        if (text->size() > maxBytes) break;
    }
    bool ok = !std::ferror(file) && text->size() <= maxBytes;
    std::fclose(file);
    return ok;
}

// A folder that is already there is a success, which lets several tasks make the same one at once.
// The lstat refuses a symbolic link in its place, even one that leads to a folder.
bool MakeFolder(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
        *error = "cannot make folder '" + path + "': something else is there";
        return false;
    }
    *error = "cannot make folder '" + path + "': " + std::strerror(errno);
    return false;
}

// Makes each parent in turn, then the folder itself: for "/a/b/c" the parts are "/a" and "/a/b",
// and the last call makes "/a/b/c". The search starts at 1 to pass over the leading slash, which
// would give an empty part.
bool MakeFolders(const std::string& path, std::string* error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        struct stat info;
        // Unlike the final folder, a parent may be a symbolic link to a folder, since stat follows
        // it.
        if (::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        if (!MakeFolder(part, error)) return false;
    }
    return MakeFolder(path, error);
}

// The relative paths go into the record, so it stays true when the whole output folder is moved;
// the absolute ones are for file calls.
struct Outputs {
    std::string folder;  // absolute
    std::string picture, thumbnail, record;
    std::string relativePicture, relativeThumbnail, relativeRecord;
};

Outputs OutputsOf(const std::string& root, const BatchLevel& level) {
    Outputs o;
    o.folder = root + "/" + level.folder;
    o.relativePicture = level.folder + "/" + level.stem + ".png";
    o.relativeThumbnail = level.folder + "/" + level.stem + ".thumb.png";
    o.relativeRecord = level.folder + "/" + level.stem + ".json";
    o.picture = root + "/" + o.relativePicture;
    o.thumbnail = root + "/" + o.relativeThumbnail;
    o.record = root + "/" + o.relativeRecord;
    return o;
}

// The temporary files the whole-file writer makes for the level's pictures: ".<name>.tmp-XXXXXX".
void RemoveTemporaries(const Outputs& outputs, const BatchLevel& level) {
    DIR* directory = ::opendir(outputs.folder.c_str());
    if (directory == nullptr) return;
    const std::string prefixes[] = {"." + level.stem + ".png.tmp-", "." + level.stem + ".thumb.png.tmp-",
                                    "." + level.stem + ".json.tmp-"};
    // The names are gathered first and unlinked after the folder is closed, so the listing isn't
    // changed while it is being read.
    std::vector<std::string> doomed;
    while (const dirent* item = ::readdir(directory)) {
        const std::string name = item->d_name;
        for (const std::string& prefix : prefixes) {
            // Both the exact length and the prefix must match. For the stem "a" the prefix
            // ".a.png.tmp-" has 11 characters, so only names of 17 are taken, and files of a level
            // called "a.png.tmp-other" are left alone.
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) doomed.push_back(name);
        }
    }
    ::closedir(directory);
    for (const std::string& name : doomed)
        ::unlink((outputs.folder + "/" + name).c_str());
}

// Reads the level's record: false when there is none or it can't be read as one.
bool ReadRecord(const std::string& path, JsonValue* record) {
    std::string text;
    return ReadSmallFile(path, kMaxRecordBytes, &text) && ParseJson(text, record) &&
           record->type == JsonValue::Type::kObject;
}

// Splits at newlines and drops empty lines, so "a\n\nb" gives "a" and "b". A last line without a
// newline is kept, which matters for a worker that died in the middle of a message.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGKILL: return "SIGKILL";
        case SIGTERM: return "SIGTERM";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGPIPE: return "SIGPIPE";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGTRAP: return "SIGTRAP";
        case SIGSYS: return "SIGSYS";
        default: return "a signal";
    }
}

// Messages a worker prints when the fault is the machine's, not the level's.
bool TryAgainMessage(const std::string& err) {
    const char* kTransient[] = {"cannot create the off-screen device", "cannot read the frame back", "cannot write",
                                "cannot enter the output folder"};
    for (const char* text : kTransient) {
        if (err.find(text) != std::string::npos) return true;
    }
    return false;
}

enum class Result { kDrawn, kRefused, kTryAgain };

// The refusal also holds the reason for kTryAgain, and it is empty for a drawn level. The result
// starts as kRefused, so an end that no case in Judge recognises counts as a refusal.
struct Verdict {
    Result result = Result::kRefused;
    std::string refusal;
};

// The order of the cases matters: a level that never had a process carries its planned problem,
// and a timeout is tested before the signal because the timeout itself ends the worker with
// SIGKILL. Otherwise the record would blame the signal and not the time.
Verdict Judge(const BatchLevel& level, const WorkerEnd& end, int timeoutSeconds, long limitMb) {
    Verdict verdict;
    if (!end.started) {
        verdict.refusal = level.problem;
        return verdict;
    }
    if (end.timedOut) {
        verdict.refusal = "still drawing after " + std::to_string(timeoutSeconds) + " s: stopped";
    } else if (end.signal != 0) {
        verdict.refusal = std::string("its process was ended by ") + SignalName(end.signal) + " (signal " +
                          std::to_string(end.signal) + "; peak memory " + std::to_string(end.peakKb / 1024) +
                          " MB of at most " + std::to_string(limitMb) + ")";
    } else if (end.exitCode == 0) {
        verdict.result = Result::kDrawn;
    } else if (end.exitCode == kExitTryAgain || TryAgainMessage(end.err)) {
        verdict.result = Result::kTryAgain;
    }
    if (verdict.result == Result::kRefused && verdict.refusal.empty()) {
        std::vector<std::string> lines = Lines(end.err);
        // The last line on stderr is taken as the reason; earlier ones end up in the record's
        // messages. A silent worker gets its exit code as the reason instead.
        verdict.refusal = lines.empty() ? "it exited with code " + std::to_string(end.exitCode) : lines.back();
    } else if (verdict.result == Result::kTryAgain) {
        std::vector<std::string> lines = Lines(end.err);
        verdict.refusal = lines.empty() ? "it exited with code " + std::to_string(end.exitCode) : lines.back();
    }
    return verdict;
}

// Gives a JSON null for empty text, so a reader of the record can tell "does not apply" from a
// name.
std::string NullOr(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// The statistics line, "key=value ...", as record members; the timings go to their own object.
void StatsMembers(const std::string& line, std::string* stats, std::string* timings) {
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        std::string pair = line.substr(start, end - start);
        start = end + 1;
        size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        std::string key = pair.substr(0, equals);
        std::string value = pair.substr(equals + 1);
        std::string* into = key == "load_ms" || key == "frame_ms" ? timings : stats;
        // Appends one member to the object chosen above. A value that isn't a number to its last
        // character, such as "12x" or an empty one, is dropped, so stray text can't break the
        // record's JSON.
        auto add = [&](const std::string& name, const std::string& number) {
            char* after = nullptr;
            double parsed = std::strtod(number.c_str(), &after);
            if (after == number.c_str() || *after != '\0') return;
            if (!into->empty()) *into += ", ";
            *into += JsonString(name) + ": " + JsonNumber(parsed);
        };
        size_t slash = value.find('/');
        // This one value holds two numbers: "textures_failed=2/40" becomes "textures_failed": 2
        // and "textures": 40.
        if (key == "textures_failed" && slash != std::string::npos) {
            add(key, value.substr(0, slash));
            add("textures", value.substr(slash + 1));
        } else {
            add(key, value);
        }
    }
}

// Builds the JSON by hand from the worker's output and its end. Run::Go reads "drawn" and
// "refusal" back on a later run, so those two keys can't be renamed here alone.
std::string RecordText(const BatchLevel& level, const Outputs& outputs, const WorkerEnd& end, const Verdict& verdict,
                       const CommandLine& options, long limitMb) {
    std::string stats;
    std::string timings;
    std::string spawn = "null";
    std::vector<std::string> messages;
    for (const std::string& line : Lines(end.out)) {
        if (line.rfind("load_ms=", 0) == 0) {
            StatsMembers(line, &stats, &timings);
        } else if (line.rfind("spawn=", 0) == 0) {
            float x = 0, y = 0, z = 0, yaw = 0;
            // All four numbers have to be there, or the spawn stays null. Lines on stdout with
            // neither prefix are ignored.
            if (std::sscanf(line.c_str(), "spawn=%f,%f,%f yaw=%f", &x, &y, &z, &yaw) == 4) {
                spawn = "{\"origin\": [" + JsonNumber(x) + ", " + JsonNumber(y) + ", " + JsonNumber(z) +
                        "], \"yaw\": " + JsonNumber(yaw) + "}";
            }
        }
    }
    for (const std::string& line : Lines(end.err)) {
        // The line already chosen as the refusal is left out, so it isn't told twice. After a
        // timeout or a signal the refusal is made up in Judge, and the worker's own lines are kept
        // here.
        if (line != verdict.refusal) messages.push_back(line);
    }
    const bool drawn = verdict.result == Result::kDrawn;
    int thumbWidth = 0;
    int thumbHeight = 0;
    ThumbnailSize(options.pictureWidth, options.pictureHeight, options.thumbnailSide, &thumbWidth, &thumbHeight);
    if (!timings.empty()) timings += ", ";
    // Rounds to a tenth of a millisecond: 1234.56 becomes 12346.1 after scaling and the added
    // half, then 12346, then 1234.6.
    timings += "\"wall_ms\": " + JsonNumber(end.started ? double(int64_t(end.wallMs * 10 + 0.5)) / 10 : 0.0);
    std::string text = "{\n";
    text += "  \"level\": " + JsonString(level.name) + ",\n";
    text += "  \"archive\": " + NullOr(level.archive) + ",\n";
    text += "  \"member\": " + NullOr(level.member) + ",\n";
    text += "  \"file\": " + NullOr(level.levelFile) + ",\n";
    text += "  \"listed\": " + JsonString(level.listed) + ",\n";
    text += "  \"line\": " + std::to_string(level.line) + ",\n";
    text += "  \"drawn\": " + std::string(drawn ? "true" : "false") + ",\n";
    text += "  \"refusal\": " + NullOr(drawn ? std::string() : verdict.refusal) + ",\n";
    text += "  \"spawn\": " + spawn + ",\n";
    text += "  \"stats\": {" + stats + "},\n";
    text += "  \"messages\": [";
    for (size_t i = 0; i < messages.size(); ++i)
        text += (i == 0 ? "" : ", ") + JsonString(messages[i]);
    text += "],\n";
    text += "  \"files\": {\"picture\": " + NullOr(drawn ? outputs.relativePicture : std::string()) +
            ", \"thumbnail\": " + NullOr(drawn ? outputs.relativeThumbnail : std::string()) +
            ", \"record\": " + JsonString(outputs.relativeRecord) + "},\n";
    text += "  \"picture_size\": [" + std::to_string(options.pictureWidth) + ", " +
            std::to_string(options.pictureHeight) + "],\n";
    text += "  \"thumbnail_size\": [" + std::to_string(thumbWidth) + ", " + std::to_string(thumbHeight) + "],\n";
    // The exit code is null both for a level that had no process and for one ended by a signal, as
    // neither has a code. A worker stopped for time shows "SIGKILL" together with a true
    // "timed_out".
    text += "  \"worker\": {\"exit\": " + (end.started && end.signal == 0 ? std::to_string(end.exitCode) : "null") +
            ", \"signal\": " + (end.signal != 0 ? JsonString(SignalName(end.signal)) : "null") +
            ", \"timed_out\": " + (end.timedOut ? "true" : "false") + "},\n";
    text += "  \"timings\": {" + timings + "},\n";
    text += "  \"memory\": {\"peak_kb\": " + std::to_string(end.peakKb) + ", \"limit_mb\": " + std::to_string(limitMb) +
            "}\n";
    text += "}\n";
    return text;
}

// One running child. Its out and err are the parent's read ends, and -1 means that stream has
// ended and its descriptor is closed.
struct Worker {
    size_t level = 0;
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    Clock::time_point start;
    bool killed = false;
    WorkerEnd end;
};

// Does one read, so a caller in the poll loop doesn't wait for more than is there. At the end of
// the stream or on a real error it closes the descriptor and sets it to -1, which is how the loop
// learns that the stream is done.
void ReadAvailable(int* fd, std::string* into) {
    char buffer[8192];
    ssize_t got = ::read(*fd, buffer, sizeof buffer);
    if (got > 0) {
        // What goes past the limit is still read and thrown away: if it were left in the pipe, a
        // talkative worker would block on a full pipe until its timeout. With 60000 bytes held, a
        // chunk of 8192 adds 5536.
        if (into->size() < kMaxWorkerOutput)
            into->append(buffer, std::min(size_t(got), kMaxWorkerOutput - into->size()));
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    ::close(*fd);
    *fd = -1;
}

// Holds the state of one run. The plan is only pointed to, so it has to outlive Go, and the counts
// and lists only grow, so an object serves one call of Go.
class Run {
public:
    Run(CommandLine options, std::string root, std::string start)
        : options_(std::move(options)), root_(std::move(root)), start_(std::move(start)) {}

    int Go(const BatchPlan& plan);

private:
    // Settles a level whose worker has ended, or which never had one, and puts it in one of
    // drawn_, refused_ or tryAgain_. Go doesn't call it once a stop was asked for, so a level cut
    // short gets no record.
    void Finish(const BatchLevel& level, const WorkerEnd& end);
    bool StartWorker(size_t index, const std::vector<Worker>& running, Worker* worker);

    CommandLine options_;
    std::string root_;
    std::string start_;
    // In megabytes of address space, not of memory in use. An allocation can therefore fail while
    // the peak memory in the record is still below the limit.
    long limitMb_ = kDefaultWorkerMemoryMb;
    int lpThreads_ = 1;
    const BatchPlan* plan_ = nullptr;
    int drawn_ = 0, kept_ = 0;
    std::vector<std::string> refused_, tryAgain_;
};

void Run::Finish(const BatchLevel& level, const WorkerEnd& end) {
    const Outputs outputs = OutputsOf(root_, level);
    if (end.started) RemoveTemporaries(outputs, level);
    Verdict verdict = Judge(level, end, options_.timeoutSeconds, limitMb_);
    const std::string shown = level.folder + "/" + level.stem;
    if (verdict.result == Result::kTryAgain) {
        // No record: the next run makes it.
        tryAgain_.push_back(shown + ": " + verdict.refusal);
        return;
    }
    if (verdict.result == Result::kRefused) {
        // A refused level has no pictures, not even a previous run's.
        ::unlink(outputs.picture.c_str());
        ::unlink(outputs.thumbnail.c_str());
    }
    std::string error;
    // The record comes last, after the pictures are in place or gone. If it can't be written the
    // level counts as one to try again, even when its pictures were drawn.
    if (!WriteFileWhole(outputs.record, RecordText(level, outputs, end, verdict, options_, limitMb_), error)) {
        tryAgain_.push_back(shown + ": " + error);
        return;
    }
    if (verdict.result == Result::kDrawn) {
        ++drawn_;
    } else {
        refused_.push_back(shown + ": " + verdict.refusal);
    }
}

// Returns true in the parent once the child runs, with worker filled in. On false no process was
// started and no pipe is left open.
bool Run::StartWorker(size_t index, const std::vector<Worker>& running, Worker* worker) {
    const BatchLevel& level = plan_->levels[index];
    const Outputs outputs = OutputsOf(root_, level);
    int out[2];
    int err[2];
    if (::pipe(out) != 0) return false;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    // Anything still in a stdio buffer would be copied into the child by fork and could be written
    // twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        return false;
    }
    if (pid == 0) {
        // The child: the parent's stop handler is not its own, and no other worker's pipe stays open in it.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The pipe ends live on as the child's stdout and stderr. The originals are closed so that
        // the stream ends when the child does.
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        for (const Worker& other : running) {
            if (other.out >= 0) ::close(other.out);
            if (other.err >= 0) ::close(other.err);
        }
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer reserves terabytes of address space for its shadow
        struct rlimit limit;
        // Set in the child alone, so the parent and the other workers aren't bound by it. The
        // shift turns megabytes into bytes: 4096 becomes 4 GiB.
        limit.rlim_cur = limit.rlim_max = rlim_t(limitMb_) << 20;
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        // Fewer malloc arenas: the address space a worker needs stays near what it uses.
        ::mallopt(M_ARENA_MAX, 2);
        // The variable sets how many threads Mesa's llvmpipe software renderer uses. A value
        // already in the environment wins over the share worked out in Go.
        if (std::getenv("LP_NUM_THREADS") == nullptr) ::setenv("LP_NUM_THREADS", std::to_string(lpThreads_).c_str(), 1);
        WorkerJob job;
        job.options = options_;
        job.startFolder = start_;
        job.picture = outputs.picture;
        job.thumbnail = outputs.thumbnail;
        // This call has to end the process: if it returned, the child would run on into the
        // parent's lines below and into its loop.
        RunBatchWorker(job, level);
    }
    ::close(out[1]);
    ::close(err[1]);
    worker->level = index;
    worker->pid = pid;
    worker->out = out[0];
    worker->err = err[0];
    worker->start = Clock::now();
    worker->end.started = true;
    return true;
}

int Run::Go(const BatchPlan& plan) {
    plan_ = &plan;
    const int cores = CoresAvailable();
    const int jobs = options_.jobs > 0 ? options_.jobs : cores;
    // Shares the cores among the workers: 16 cores and 6 jobs give 2 threads each, while 4 cores
    // and 8 jobs give 0, which is raised to 1.
    lpThreads_ = cores / jobs > 1 ? cores / jobs : 1;
    if (options_.workerMemoryMb > 0) limitMb_ = options_.workerMemoryMb;

    std::deque<size_t> queue;
    for (size_t i = 0; i < plan.levels.size(); ++i) {
        const BatchLevel& level = plan.levels[i];
        const Outputs outputs = OutputsOf(root_, level);
        std::string error;
        // The folder is needed before anything else can be checked or written for the level. A
        // failure here costs this level only and leaves it for another run.
        if (!MakeFolder(outputs.folder, &error)) {
            tryAgain_.push_back(level.folder + "/" + level.stem + ": " + error);
            continue;
        }
        if (!options_.force) {
            OutputTimes times;
            times.source = level.sourceTime;
            times.record = ModifiedNs(outputs.record);
            JsonValue record;
            // Without a record that can be read the level isn't current, whatever pictures lie in
            // its folder.
            if (times.record >= 0 && ReadRecord(outputs.record, &record)) {
                times.recordDrawn = record.BoolOr("drawn", false);
                times.picture = ModifiedNs(outputs.picture);
                times.thumbnail = ModifiedNs(outputs.thumbnail);
                if (OutputsCurrent(times)) {
                    ++kept_;
                    // A kept refusal is reported again, so a repeated run still ends with a
                    // nonzero code. Such a level counts in both kept and refused, and the numbers
                    // in the last line can add up to more than the levels.
                    if (!times.recordDrawn) {
                        refused_.push_back(level.folder + "/" + level.stem + ": " +
                                           record.StringOr("refusal", "refused"));
                    }
                    continue;
                }
            }
        }
        if (!level.problem.empty()) {
            // A default WorkerEnd says that no process was started, so Judge takes the level's own
            // problem and the record is made without drawing.
            Finish(level, WorkerEnd());
            continue;
        }
        RemoveTemporaries(outputs, level);  // a stopped run's
        queue.push_back(i);
    }

    // The handlers go in only when workers are about to start; until then a signal ends the
    // program in the usual way.
    struct sigaction stop {};
    stop.sa_handler = NoteStop;
    sigemptyset(&stop.sa_mask);
    struct sigaction previous[2];
    ::sigaction(SIGINT, &stop, &previous[0]);
    ::sigaction(SIGTERM, &stop, &previous[1]);

    std::vector<Worker> running;
    // After a stop signal the queue is given up, but the loop goes on until each running worker
    // has been reaped.
    while ((!queue.empty() && gStopSignal == 0) || !running.empty()) {
        while (gStopSignal == 0 && !queue.empty() && running.size() < size_t(jobs)) {
            Worker worker;
            if (!StartWorker(queue.front(), running, &worker)) {
                const BatchLevel& level = plan.levels[queue.front()];
                tryAgain_.push_back(level.folder + "/" + level.stem +
                                    ": cannot start a process: " + std::strerror(errno));
                queue.pop_front();
                continue;
            }
            queue.pop_front();
            running.push_back(std::move(worker));
        }
        std::vector<pollfd> fds;
        // Runs parallel to fds: entry f tells whose stream fds[f] is. The indexes stay right
        // because running isn't changed until the events have been handled.
        std::vector<std::pair<size_t, bool>> owners;  // worker, is stdout
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].out >= 0) {
                fds.push_back(pollfd{running[i].out, POLLIN, 0});
                owners.emplace_back(i, true);
            }
            if (running[i].err >= 0) {
                fds.push_back(pollfd{running[i].err, POLLIN, 0});
                owners.emplace_back(i, false);
            }
        }
        // The wait is cut to 100 ms because timeouts, stops and the end of a worker with both
        // pipes closed raise no event here. With no descriptor left it is just a short sleep.
        if (::poll(fds.data(), fds.size(), 100) > 0) {
            for (size_t f = 0; f < fds.size(); ++f) {
                // A hang-up counts as well as data: the read then gives 0 and closes the stream.
                if (fds[f].revents == 0) continue;
                Worker& worker = running[owners[f].first];
                if (owners[f].second) {
                    ReadAvailable(&worker.out, &worker.end.out);
                } else {
                    ReadAvailable(&worker.err, &worker.end.err);
                }
            }
        }
        const auto now = Clock::now();
        for (size_t i = 0; i < running.size();) {
            Worker& worker = running[i];
            if (!worker.killed &&
                (gStopSignal != 0 || now - worker.start > std::chrono::seconds(options_.timeoutSeconds))) {
                // On a stop the worker removes its own temporary files; past the timeout it may be hung.
                ::kill(worker.pid, gStopSignal != 0 ? SIGTERM : SIGKILL);
                worker.killed = true;
                worker.end.timedOut = gStopSignal == 0;
            }
            int status = 0;
            struct rusage usage {};
            // A worker is reaped once both its streams have ended, so its output is complete, or
            // once it was killed, when waiting for the streams could take too long. WNOHANG keeps
            // one slow worker from holding up the others, and wait4 gives the memory use of just
            // this child.
            pid_t ended =
                (worker.out < 0 && worker.err < 0) || worker.killed ? ::wait4(worker.pid, &status, WNOHANG, &usage) : 0;
            if (ended != worker.pid) {
                ++i;
                continue;
            }
            // A killed worker may leave text in its pipes; this reads it to the end before the
            // verdict, since the refusal may depend on it.
            while (worker.out >= 0)
                ReadAvailable(&worker.out, &worker.end.out);
            while (worker.err >= 0)
                ReadAvailable(&worker.err, &worker.end.err);
            worker.end.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - worker.start).count();
            // Linux gives ru_maxrss in kilobytes.
            worker.end.peakKb = usage.ru_maxrss;
            if (WIFSIGNALED(status)) {
                worker.end.signal = WTERMSIG(status);
            } else {
                worker.end.exitCode = WEXITSTATUS(status);
            }
            const BatchLevel& level = plan.levels[worker.level];
            if (gStopSignal != 0) {
                RemoveTemporaries(OutputsOf(root_, level), level);
            } else {
                Finish(level, worker.end);
                std::fprintf(stderr, "bsprender: %s/%s: %s (%.0f ms, %ld MB)\n", level.folder.c_str(),
                             level.stem.c_str(),
                             worker.end.exitCode == 0 && worker.end.signal == 0 ? "drawn" : "not drawn",
                             worker.end.wallMs, worker.end.peakKb / 1024);
            }
            // The next worker slides into place i, so the index isn't moved on here.
            running.erase(running.begin() + long(i));
        }
    }
    ::sigaction(SIGINT, &previous[0], nullptr);
    ::sigaction(SIGTERM, &previous[1], nullptr);
    if (gStopSignal != 0) {
        // Ended as the signal would have ended it, with every worker gone and no temporary file left.
        int signal = gStopSignal;
        // With the default action back, raise ends the process, and the shell sees a death by
        // signal. The return below is reached only if the signal doesn't end it, and follows the
        // shell's convention: SIGINT, 2, gives 130.
        std::signal(signal, SIG_DFL);
        std::fflush(nullptr);
        ::raise(signal);
        return 128 + signal;
    }

    for (const std::string& note : plan.notes)
        Say(note);
    for (const std::string& line : refused_)
        Say("refused: " + line);
    for (const std::string& line : tryAgain_)
        Say("to try again: " + line);
    // The parent's only line on stdout, so a script can read the counts apart from the messages on
    // stderr.
    std::printf("levels=%zu drawn=%d kept=%d refused=%zu try_again=%zu\n", plan.levels.size(), drawn_, kept_,
                refused_.size(), tryAgain_.size());
    std::fflush(stdout);
    // Levels to try again outweigh refused ones: a caller that sees this code knows another run
    // may get further, while 1 means that some levels were refused and nothing is left to retry.
    if (!tryAgain_.empty()) return kExitTryAgain;
    return refused_.empty() ? 0 : 1;
}

}  // namespace

// Checks the options and reads the list before making any folder, so a mistaken command leaves
// nothing behind. Mistakes in the command give kExitUsage; an output folder that can't be made
// gives kExitTryAgain.
int RunBatch(CommandLine options) {
    if (options.outputPath.empty()) {
        Say("--batch needs the output folder: -o DIR (see bsprender --help)");
        return kExitUsage;
    }
    if (!options.exportPath.empty()) {
        Say("--export writes one level: it does not go with --batch (see bsprender --help)");
        return kExitUsage;
    }
    if (!options.levelPath.empty()) {
        Say("--batch takes its levels from the list, not '" + options.levelPath + "' (see bsprender --help)");
        return kExitUsage;
    }
    Shard shard;
    std::string error;
    // The second call runs only if the first succeeds, so error holds the message of the one that
    // failed.
    if (!ParseShard(
            options.shard, [](const char* name) { return std::getenv(name); }, &shard, &error) ||
        !ResolveTexturesFolder(options, error)) {
        Say(error + " (see bsprender --help)");
        return kExitUsage;
    }
    std::string text;
    if (!ReadSmallFile(options.batchList, kMaxListBytes, &text)) {
        Say("cannot read the list '" + options.batchList + "' (a regular file of at most 64 MB)");
        return kExitUsage;
    }
    const std::string root = AbsolutePath(options.outputPath);
    if (!MakeFolders(root, &error)) {
        Say(error);
        return kExitTryAgain;
    }
    BatchPlan plan = PlanBatch(ParseListText(text), shard);
    std::vector<char> here(4096);
    // The starting folder is handed on to the workers. If it can't be had, or its path doesn't fit
    // the buffer, "." stands in for it.
    Run run(options, root, ::getcwd(here.data(), here.size()) != nullptr ? std::string(here.data()) : ".");
    return run.Go(plan);
}
