// The command line of both programs, the viewer and bsprender: one table of options, one parser, one
// usage text made from the table. Every option is ours and off by default: with none given, both
// programs behave exactly as the viewer does without a command line.
#pragma once

#include <string>
#include <vector>

enum class Program { kViewer, kRender };

// Largest back buffer side bsprender accepts for --size.
const int kMaxRenderSide = 8192;
const int kMaxFrames = 100000;
// Largest --time: beyond it a float's seconds have no fractions left to animate with.
const double kMaxShaderTime = 1.0e6;

struct CommandLine {
    std::string levelPath;           // empty: no level (the viewer opens none; bsprender refuses)
    std::string texturesDir;         // empty: images under the start-up folder
    bool levelData = false;          // the data folder from the level's own path
    bool archives = false;           // read *.pk3 archives of the data folder too
    bool shaders = false;            // follow shader scripts to their images
    bool patches = false;            // draw curved surfaces (face type 2)
    bool externalLightmaps = false;  // lightmaps from maps/<level>/lm_NNNN.tga
    bool spawn = false;              // start at the level's first spawn point
    bool unmirrored = false;         // show the level as the game does, not mirrored
    bool gameLight = false;          // lightmaps and vertex colours brightened as the game does
    bool gamePixels = false;         // pixel centres where the game's OpenGL puts them
    bool help = false;

    // bsprender only.
    std::string outputPath;  // empty: statistics only, no image
    bool positionGiven = false;
    float position[3] = {50.0f, 60.0f, 60.0f};  // the viewer's opening position
    float yawDegrees = 0.0f;                    // turns applied after the pose: yaw, then pitch, then roll
    float pitchDegrees = 0.0f;
    float rollDegrees = 0.0f;
    int width = 800;
    int height = 600;
    int frames = 1;
    bool wireframe = false;
    bool overlay = false;
    // The shader time (waves, scrolls, animations), held: --time, bsprender's 0 by default; negative
    // in the viewer without --time, for its running clock.
    double timeSeconds = -1.0;
    std::string exportPath;      // empty: no export; else a .glb or .gltf file
    float exportScale = 1.0f;    // positions scaled by this in the export
    bool exportVisible = false;  // export only the faces the pose sees

    // bsprender's collection run (--batch) and catalogue (--catalog).
    std::string batchList;    // each line a .bsp or a .pk3; --output names the output folder
    std::string catalogDir;   // gather the records under this folder into index.json and index.html
    int jobs = 0;             // levels at once; 0: the cores available
    int timeoutSeconds = 60;  // a worker still running after this is killed
    std::string shard;        // "I/N", "auto" or "auto/N"; empty: every line
    bool force = false;       // make every output again
    int workerMemoryMb = 0;   // address space of each worker; 0: the default
    int pictureWidth = 800;   // --size alone: the picture of a collection run
    int pictureHeight = 600;
    int thumbnailSide = 256;  // --thumbnail alone: the longer side of a collection run's thumbnail
};

// Parses the arguments after the program name. False with a one-line reason in error.
bool ParseCommandLine(Program program, const std::vector<std::string>& args, CommandLine& options, std::string& error);

// The usage text of the program, made from the option table.
std::string Usage(Program program);

// The options that change how a level is loaded and drawn.
struct LevelExtensions;
void ApplyLevelExtensions(const CommandLine& options, LevelExtensions& extensions);

// "bspview" or "bsprender": the name every message of the program starts with.
const char* ProgramName(Program program);
