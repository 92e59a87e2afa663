/*
 * Draws one batch level and ends the process with an exit code. RunBatchWorker rewrites the batch
 * options into those of a single level and passes them to RunRenderJob with a hook that receives
 * the drawn pixels. The hook finds the spawn point and writes the thumbnail, sized by
 * ThumbnailSize and filled by ShrinkImage; its results wait in local variables until the job has
 * returned.
 */
#include "tools/bsprender/batch_worker.h"

#include <unistd.h>

#include <cstdio>

#include "extensions/gamedata/entity_lump.h"
#include "bsp/bsp_level.h"
#include "platform/linux/atomic_output.h"
#include "platform/linux/headless_device.h"
#include "tools/bsprender/render_job.h"

// 1920 by 1080 with side 320 gives a height of (320 * 1080 + 960) / 1920 = 180; adding half the
// divisor rounds to nearest. The product is formed in 64 bits so that it cannot overflow int.
void ThumbnailSize(int width, int height, int side, int* thumbWidth, int* thumbHeight) {
    if (width >= height) {
        *thumbWidth = side;
        *thumbHeight = static_cast<int>((int64_t(side) * height + width / 2) / width);
    } else {
        *thumbHeight = side;
        *thumbWidth = static_cast<int>((int64_t(side) * width + height / 2) / height);
    }
    // A thin picture can round to zero: 4000 by 4 at side 160 gives 2640 / 4000 = 0. ShrinkImage
    // divides by these sizes.
    if (*thumbWidth < 1) *thumbWidth = 1;
    if (*thumbHeight < 1) *thumbHeight = 1;
}

std::vector<uint32_t> ShrinkImage(const std::vector<uint32_t>& argb, int width, int height, int thumbWidth,
                                  int thumbHeight) {
    std::vector<uint32_t> out(size_t(thumbWidth) * size_t(thumbHeight));
    for (int ty = 0; ty < thumbHeight; ++ty) {
        // When shrinking, each range ends where the next begins, so no source row is skipped or
        // counted twice: 5 rows into 2 give 0 to 2 and 2 to 5.
        int y0 = static_cast<int>(int64_t(ty) * height / thumbHeight);
        int y1 = static_cast<int>(int64_t(ty + 1) * height / thumbHeight);
        // A thumbnail larger than the picture would give empty ranges; taking one row keeps count
        // above zero.
        if (y1 <= y0) y1 = y0 + 1;
        for (int tx = 0; tx < thumbWidth; ++tx) {
            int x0 = static_cast<int>(int64_t(tx) * width / thumbWidth);
            int x1 = static_cast<int>(int64_t(tx + 1) * width / thumbWidth);
            if (x1 <= x0) x1 = x0 + 1;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1 && y < height; ++y) {
                for (int x = x0; x < x1 && x < width; ++x) {
                    uint32_t pixel = argb[size_t(y) * size_t(width) + size_t(x)];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (pixel >> (8 * c)) & 0xFF;
                }
            }
            uint64_t count = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint32_t pixel = 0;
            // Rounds to nearest: a sum of 5 over 2 pixels gives 3. An average stays within 255, so
            // no channel spills into its neighbour.
            for (int c = 0; c < 4; ++c)
                pixel |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
            out[size_t(ty) * size_t(thumbWidth) + size_t(tx)] = pixel;
        }
    }
    return out;
}

namespace {

// _exit runs no exit handlers and does not flush stdio, so buffered output has to be flushed here
// or it would be lost.
[[noreturn]] void Exit(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

}  // namespace

void RunBatchWorker(const WorkerJob& job, const BatchLevel& level) {
    CommandLine options = job.options;
    RenderJobHooks hooks;
    options.batchList.clear();
    options.outputPath = job.picture;
    options.width = options.pictureWidth;
    options.height = options.pictureHeight;
    options.spawn = true;
    if (!level.archive.empty()) {
        // As the game takes an add-on: the level's archive searched before the base data's.
        hooks.addOnArchive = level.archive;
        // Must be copied before options.archives is forced to true below; likewise levelData is
        // read for texturesDir before it is cleared.
        hooks.folderArchives = options.archives;
        if (options.texturesDir.empty()) {
            const std::string archiveFolder = level.archive.substr(0, level.archive.rfind('/'));
            options.texturesDir = options.levelData ? (archiveFolder.empty() ? "/" : archiveFolder) : job.startFolder;
        }
        options.levelData = false;
        options.archives = true;
        // Named with a backslash, the data name is no path on disk here, so the loader takes it from the
        // data, where the add-on comes first, not from a loose maps/ file of the base data.
        options.levelPath = level.member;
        // Index 4 is the slash: "maps/a.bsp" becomes "maps\a.bsp".
        if (options.levelPath.rfind("maps/", 0) == 0) options.levelPath[4] = '\\';
        // A relative level path is taken against the current folder first: the output folder has no maps/.
        const std::string outputFolder = job.picture.substr(0, job.picture.rfind('/'));
        if (::chdir(outputFolder.c_str()) != 0) {
            std::fprintf(stderr, "bsprender: cannot enter the output folder '%s'\n", outputFolder.c_str());
            Exit(kExitTryAgain);
        }
    } else {
        options.levelPath = level.levelFile;
    }

    // Starts true, so only a failed write in the hook counts as a thumbnail failure.
    bool thumbnailWritten = true;
    std::string thumbnailError;
    bool spawnFound = false;
    SpawnPoint spawn{};
    hooks.frameRead = [&](const BspLevel& drawn, const std::vector<uint32_t>& argb, int width, int height) {
        spawnFound = drawn.entityText != nullptr &&
                     FindSpawnPoint(drawn.entityText, static_cast<size_t>(drawn.entityTextBytes), &spawn);
        int thumbWidth = 0;
        int thumbHeight = 0;
        ThumbnailSize(width, height, options.thumbnailSide, &thumbWidth, &thumbHeight);
        std::vector<uint32_t> small = ShrinkImage(argb, width, height, thumbWidth, thumbHeight);
        AtomicOutput output;
        thumbnailWritten = output.Prepare(job.thumbnail, thumbnailError) &&
                           output.Commit(
                               [&](const std::string& tempPath) {
                                   return platform::SavePng(tempPath.c_str(), small.data(), thumbWidth, thumbHeight);
                               },
                               thumbnailError);
    };
    // The job's own failure code takes precedence over a thumbnail failure, and the spawn line is
    // printed only when both went well.
    const int code = RunRenderJob(options, &hooks);
    if (code != 0) Exit(code);
    if (!thumbnailWritten) {
        std::fprintf(stderr, "bsprender: %s\n", thumbnailError.c_str());
        Exit(kExitTryAgain);
    }
    if (spawnFound) {
        std::printf("spawn=%.9g,%.9g,%.9g yaw=%.9g\n", spawn.origin[0], spawn.origin[1], spawn.origin[2],
                    spawn.yawDegrees);
    }
    Exit(0);
}
