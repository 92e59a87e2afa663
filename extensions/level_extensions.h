// Our own additions to how a level is loaded and drawn, each off by default: with all of them off the
// level behaves exactly as the viewer has always drawn it. Set before Load.
#pragma once

class GameDataFolders;

struct LevelExtensions {
    bool archives = false;           // images (and the level) also from the data folder's *.pk3
    bool shaders = false;            // texture names that name a shader script entry use its image
    bool patches = false;            // curved surfaces (face type 2) tessellated and drawn
    bool externalLightmaps = false;  // lightmaps beyond the lump from <level folder>/<level>/lm_NNNN.tga
    bool gameLight = false;          // lightmaps and vertex colours brightened by the game's shift of 2
    // The shader time in seconds; negative: the wall clock since the level opened (the viewer's).
    double shaderTime = -1.0;
    bool entities = false;  // the entity lump kept at load, for the spawn point
    // The data folders the program keeps from level to level (not owned); null: a level made
    // without a program (tests, fuzzing) shares one set with every other such level.
    GameDataFolders* dataFolders = nullptr;
};
