// Command-line options of bsprender: which level, from which pose, at which size, and where to.
#pragma once

#include <string>
#include <vector>

struct RenderOptions {
    std::string levelPath;
    std::string outputPath;                     // empty: statistics only, no image
    std::string texturesDir;                    // empty: textures under the current directory
    float position[3] = {50.0f, 60.0f, 60.0f};  // the viewer's opening position
    float yawDegrees = 0.0f;                    // turns applied after the opening pose: yaw, then pitch, then roll
    float pitchDegrees = 0.0f;
    float rollDegrees = 0.0f;
    int width = 800;
    int height = 600;
    int frames = 1;
    bool wireframe = false;
    bool overlay = false;
    bool help = false;
};

const int kMaxImageSide = 8192;
const int kMaxFrames = 100000;

// Parses the arguments after the program name. False with a one-line reason in error.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

const char* RenderUsage();
