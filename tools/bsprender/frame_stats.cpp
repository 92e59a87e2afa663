/*
 * Computes the figures of a rendered frame from the level's own arrays and prints them as one line
 * of text. The counters read the level without changing it and cope with arrays that are absent.
 * The drawn faces come from the visibility set left by the last Render, so they must be counted
 * after it, while the visible clusters are worked out afresh from the visibility data.
 */
#include "tools/bsprender/frame_stats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bsp/bsp_level.h"

std::string FormatStats(const FrameStats& stats) {
    char line[256];
    // snprintf cuts a line too long for the buffer and still terminates it.
    std::snprintf(line, sizeof line,
                  "load_ms=%.1f frame_ms=%.2f faces=%ld draws=%ld bindings=%ld leaf=%d cluster=%d "
                  "visible_clusters=%d textures_failed=%d/%d lightmaps=%d",
                  stats.loadMs, stats.frameMs, stats.faces, stats.draws, stats.bindings, stats.leaf, stats.cluster,
                  stats.visibleClusters, stats.texturesFailed, stats.textureCount, stats.lightmaps);
    return line;
}

// Sorts its own copy, so the caller's order is kept. For {1, 2, 4, 10} the middle is 2 and the
// result (2 + 4) / 2 = 3.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) {
        return values[middle];
    }
    return (values[middle - 1] + values[middle]) / 2.0;
}

int LeafCluster(const BspLevel& level, int leaf) {
    if (level.leaves == nullptr || leaf < 0 || leaf >= level.leafCount) {
        return -1;
    }
    return level.leaves[leaf].cluster;
}

long CountDrawnFaces(const BspLevel& level) {
    const FaceVisibility& visibility = level.faceVisibility;
    if (level.faces == nullptr || visibility.words == nullptr) {
        return 0;
    }
    long count = 0;
    for (int32_t i = 0; i < level.faceCount; ++i) {
        // One bit per face, 32 to a word: face 37 is bit 5 of word 1. Once a word lies past the
        // set, so do those of all later faces, hence the break.
        int32_t word = i / 32;
        if (word >= visibility.wordCount) {
            break;
        }
        if (IsDrawnFace(level, i) && (visibility.words[word] >> (i % 32) & 1u) != 0) {
            ++count;
        }
    }
    return count;
}

int CountVisibleClusters(const BspLevel& level, int cameraCluster) {
    if (level.leaves == nullptr) {
        return 0;
    }
    // The row Render reads, under the same rule: none (everything admitted) when the level has no
    // visibility data or the camera's cluster is negative or beyond the rows.
    const uint8_t* row = nullptr;
    if (level.visData != nullptr && cameraCluster >= 0 && cameraCluster < level.visClusterCount) {
        row = level.visData + static_cast<size_t>(cameraCluster) * static_cast<size_t>(level.visBytesPerCluster);
    }
    // Widened before multiplying, so a large row size can't overflow.
    const int64_t rowBits = int64_t{level.visBytesPerCluster} * 8;
    std::vector<int32_t> admitted;
    for (int32_t i = 0; i < level.leafCount; ++i) {
        const int32_t cluster = level.leaves[i].cluster;
        if (cluster < 0) {
            continue;
        }
        // Cluster 19 is bit 3 of byte 2. A cluster past the end of the row has no bit to read and
        // counts as admitted.
        if (row != nullptr && cluster < rowBits && (row[cluster >> 3] & (1u << (cluster & 7))) == 0) {
            continue;
        }
        admitted.push_back(cluster);
    }
    // Several leaves share a cluster, and unique drops only neighbouring repeats, so the sort must
    // come first: {4, 2, 4} counts as 2.
    std::sort(admitted.begin(), admitted.end());
    return static_cast<int>(std::unique(admitted.begin(), admitted.end()) - admitted.begin());
}

int CountFailedTextures(const BspLevel& level) {
    if (level.textures == nullptr) {
        // Without a texture array no record has a texture, so all of them count as failed.
        return level.textureCount;
    }
    int failed = 0;
    for (int32_t i = 0; i < level.textureCount; ++i) {
        if (level.textures[i] == nullptr) {
            ++failed;
        }
    }
    return failed;
}

int CountLoadedLightmaps(const BspLevel& level) {
    int loaded = level.externalLightmaps.Loaded();
    for (int32_t i = 0; level.lightmapTextures != nullptr && i < level.lightmapCount; ++i) {
        if (level.lightmapTextures[i] != nullptr) {
            ++loaded;
        }
    }
    return loaded;
}
