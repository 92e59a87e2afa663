// The statistics line of a rendered frame, and the level figures it reports.
#pragma once

#include <string>
#include <vector>

class BspLevel;

struct FrameStats {
    double loadMs = 0.0;
    double frameMs = 0.0;  // median over the frames drawn
    long faces = 0;        // faces the level's visibility set admits and draws (types 1 and 3, and patches)
    long draws = 0;        // draw calls that reached the device
    long bindings = 0;     // SetTexture calls, the per-frame unbinding of both stages included
    int leaf = -1;
    int cluster = -1;
    int visibleClusters = 0;
    int texturesFailed = 0;
    int textureCount = 0;
    int lightmaps = 0;  // lightmap textures made, from the lump or from files beside the level
};

std::string FormatStats(const FrameStats& stats);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

// The cluster of a leaf, or -1 when the leaf index lies outside the level.
int LeafCluster(const BspLevel& level, int leaf);

// Faces of type 1 or 3, and patches drawn with the patches extension, whose bit is set in the
// level's visibility set, as the last Render left it.
long CountDrawnFaces(const BspLevel& level);

// Clusters whose leaves Render admits from the camera's cluster, each counted once: those the
// camera cluster's row marks, and every cluster the leaves name when the level has no visibility
// data or the camera's cluster is negative or beyond the rows. Leaves without a cluster are drawn
// but name no cluster.
int CountVisibleClusters(const BspLevel& level, int cameraCluster);

// Lightmap textures the level made: from its lump, and from files beside it.
int CountLoadedLightmaps(const BspLevel& level);

// Texture records for which no image could be loaded.
int CountFailedTextures(const BspLevel& level);
