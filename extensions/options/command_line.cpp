/*
 * Turns an argument list into a CommandLine for either of two programs, from one table of options
 * that also feeds the usage text. ParseCommandLine looks an option up with FindOption, sets flags
 * through FlagOf and hands values to ApplyValue, which checks them with the Parse helpers. Rules
 * on how options combine are tested after the last argument, so they do not depend on the order
 * given. The first error ends the parse with false and a message, and options then keeps what was
 * set up to there. ApplyLevelExtensions passes the parsed switches on to the level code.
 */
#include "extensions/options/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "extensions/level_extensions.h"

namespace {

// Bits of a mask, so kBoth is the other two added together; Accepts tests one bit of it.
enum Programs { kViewerOnly = 1, kRenderOnly = 2, kBoth = 3 };

// A new option needs an id here, a row in kOptions, and a case in FlagOf if it is a flag or in
// ApplyValue if it takes a value.
enum class OptionId {
    kHelp,
    kTextures,
    kLevelData,
    kArchives,
    kShaders,
    kPatches,
    kExternalLightmaps,
    kSpawn,
    kUnmirrored,
    kGameLight,
    kGamePixels,
    kGame,
    kTime,
    kOutput,
    kPos,
    kYaw,
    kPitch,
    kRoll,
    kSize,
    kThumbnail,
    kWireframe,
    kOverlay,
    kFrames,
    kExport,
    kExportScale,
    kExportVisible,
    kBatch,
    kCatalog,
    kJobs,
    kTimeout,
    kShard,
    kForce,
    kWorkerMemory,
};

// The rows of kOptions fill these fields by position, so the order here must match theirs.
struct OptionDefinition {
    OptionId id;
    const char* name;
    const char* shortName;  // null for none
    // This field decides how the parser reads the option: with a name it takes a value, from after
    // '=' or from the next argument; the name itself appears only in the usage text.
    const char* valueName;  // null for a flag
    int programs;
    const char* help;
};

// The one table: the parser accepts exactly these, and the usage text lists them in this order.
const OptionDefinition kOptions[] = {
    {OptionId::kHelp, "--help", "-h", nullptr, kBoth, "print this text and exit"},
    {OptionId::kOutput, "--output", "-o", "PATH", kRenderOnly,
     "write the frame as PNG (a new file, or a regular file replaced whole)"},
    {OptionId::kPos, "--pos", nullptr, "X,Y,Z", kRenderOnly, "camera position (default 50,60,60, or the spawn point)"},
    {OptionId::kYaw, "--yaw", nullptr, "DEG", kRenderOnly, "then turn about the camera's up axis"},
    {OptionId::kPitch, "--pitch", nullptr, "DEG", kRenderOnly, "then about its right axis"},
    {OptionId::kRoll, "--roll", nullptr, "DEG", kRenderOnly, "then about its view axis"},
    {OptionId::kSize, "--size", nullptr, "WxH", kRenderOnly, "back buffer size (default 800x600)"},
    {OptionId::kThumbnail, "--thumbnail", nullptr, "S", kRenderOnly,
     "back buffer S wide and 3S/4 high: a thumbnail whose longer side is S"},
    {OptionId::kWireframe, "--wireframe", nullptr, nullptr, kRenderOnly, "wireframe fill, as the viewer's space bar"},
    {OptionId::kOverlay, "--overlay", nullptr, nullptr, kRenderOnly, "draw the viewer's overlay text as well"},
    {OptionId::kFrames, "--frames", nullptr, "N", kRenderOnly, "draw N frames and report the median frame time"},
    {OptionId::kExport, "--export", nullptr, "FILE", kRenderOnly,
     "also write the level as glTF 2.0: FILE.glb, or FILE.gltf with its .bin and images beside it"},
    {OptionId::kExportScale, "--export-scale", nullptr, "S", kRenderOnly,
     "scale the exported positions by S (default 1: the level's own units)"},
    {OptionId::kExportVisible, "--export-visible", nullptr, nullptr, kRenderOnly,
     "export only the faces the pose sees (default: the whole level)"},
    {OptionId::kBatch, "--batch", nullptr, "LIST", kRenderOnly,
     "draw every level LIST names (a .bsp or a .pk3 a line) into the folder --output names"},
    {OptionId::kCatalog, "--catalog", nullptr, "DIR", kRenderOnly,
     "gather a collection run's records into DIR/index.json and DIR/index.html"},
    {OptionId::kJobs, "--jobs", "-j", "N", kRenderOnly, "with --batch: N levels at once (default: the cores)"},
    {OptionId::kTimeout, "--timeout", nullptr, "S", kRenderOnly,
     "with --batch: a level still drawing after S seconds is stopped (default 60)"},
    {OptionId::kShard, "--shard", nullptr, "I/N", kRenderOnly,
     "with --batch: every N-th line from line I; auto: a Slurm array task's, auto/N: an indexed job's"},
    {OptionId::kForce, "--force", nullptr, nullptr, kRenderOnly, "with --batch: make outputs already there again"},
    {OptionId::kWorkerMemory, "--worker-memory", nullptr, "MB", kRenderOnly,
     "with --batch: address space of each level's process (default 4096)"},
    {OptionId::kTextures, "--textures", nullptr, "DIR", kBoth,
     "the data folder: images are looked up under DIR (default: the start-up folder)"},
    {OptionId::kLevelData, "--level-data", nullptr, nullptr, kBoth,
     "the data folder is the one holding the level's maps/ folder (else the level's own folder)"},
    {OptionId::kArchives, "--archives", nullptr, nullptr, kBoth,
     "also read the *.pk3 archives of the data folder (levels and images)"},
    {OptionId::kShaders, "--shaders", nullptr, nullptr, kBoth,
     "a texture named after a shader script entry uses that shader's image"},
    {OptionId::kPatches, "--patches", nullptr, nullptr, kBoth, "draw curved surfaces (Bezier patches)"},
    {OptionId::kExternalLightmaps, "--external-lightmaps", nullptr, nullptr, kBoth,
     "lightmaps the level names past its own come from <level>/lm_NNNN.tga beside it"},
    {OptionId::kSpawn, "--spawn", nullptr, nullptr, kBoth, "start at the level's first spawn point"},
    {OptionId::kUnmirrored, "--unmirrored", nullptr, nullptr, kBoth,
     "show the level as the game does (by default it is mirrored left to right)"},
    {OptionId::kGameLight, "--game-light", nullptr, nullptr, kBoth,
     "brighten lightmaps and vertex colours as the game does in a window (times 4, hue kept)"},
    {OptionId::kGamePixels, "--game-pixels", nullptr, nullptr, kBoth,
     "pixel centres where the game's OpenGL has them: the picture moved half a pixel left and up"},
    {OptionId::kGame, "--game", nullptr, nullptr, kBoth,
     "the level as the game shows it: --archives --shaders --game-light --game-pixels --patches "
     "--external-lightmaps --spawn --unmirrored"},
    {OptionId::kTime, "--time", nullptr, "SECONDS", kBoth,
     "the shader time, for waves, scrolls and animations, held there (bsprender's default 0; the viewer's "
     "clock otherwise runs from when the level opened)"},
};

// Both the parser and the usage text ask this, so an option hidden from a program's help is also
// refused by it.
bool Accepts(const OptionDefinition& option, Program program) {
    return (option.programs & (program == Program::kViewer ? kViewerOnly : kRenderOnly)) != 0;
}

// Names must match in full; abbreviations are not tried. An option of the other program gives null
// as well, so bspview reports --pos as unknown.
const OptionDefinition* FindOption(const std::string& name, Program program) {
    for (const OptionDefinition& option : kOptions) {
        if ((name == option.name || (option.shortName != nullptr && name == option.shortName)) &&
            Accepts(option, program)) {
            return &option;
        }
    }
    return nullptr;
}

// A whole-string float: no trailing text, finite.
bool ParseFloat(const std::string& text, float& value) {
    // strtof skips leading blanks, so the end check below would let " 5" through without this.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) {
        return false;
    }
    // strtof sets errno on a range error but does not reset it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    float parsed = std::strtof(text.c_str(), &end);
    // "12px" stops short of the end, "1e50" overflows a float, and "nan" and "inf" are words
    // strtof reads, hence the finite test. The caller's value is written only after these pass.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseInt(const std::string& text, int minimum, int maximum, int& value) {
    // strtol would take a leading blank or sign; asking for a digit first refuses " 5", "+5" and
    // "-1".
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // The range is tested while the number is still a long, so the narrowing below cannot change
    // it.
    if (end != text.c_str() + text.size() || errno == ERANGE || parsed < minimum || parsed > maximum) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParsePosition(const std::string& text, float position[3]) {
    float parsed[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',', start);
        // The first two parts must end at a comma and the third must not: "1,2" fails at the
        // second part, and "1,2,3,4" fails at the third because a comma is still found.
        if ((i < 2) != (comma != std::string::npos)) {
            return false;
        }
        std::string part = text.substr(start, i < 2 ? comma - start : std::string::npos);
        if (!ParseFloat(part, parsed[i])) {
            return false;
        }
        // After the third part comma is npos and this wraps to 0, which is not read again.
        start = comma + 1;
    }
    // Copied only once all three parts are good, so a refused text leaves the old position whole.
    for (int i = 0; i < 3; ++i) {
        position[i] = parsed[i];
    }
    return true;
}

// Splits at the first x, so "800x600" gives 800 and 600. In "800x600x2" the second part is
// "600x2", which ParseInt refuses, as it does the empty part of "x600". Width and height change
// together or not at all.
bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    if (!ParseInt(text.substr(0, x), 1, kMaxRenderSide, w) || !ParseInt(text.substr(x + 1), 1, kMaxRenderSide, h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Maps a flag to its field. It gives null for options with a value and for kGame, which the parser
// handles before it gets here; the parser writes through the result without a test, so each other
// flag in kOptions needs a case.
bool* FlagOf(OptionId id, CommandLine& options) {
    switch (id) {
        case OptionId::kHelp: return &options.help;
        case OptionId::kLevelData: return &options.levelData;
        case OptionId::kArchives: return &options.archives;
        case OptionId::kShaders: return &options.shaders;
        case OptionId::kPatches: return &options.patches;
        case OptionId::kExternalLightmaps: return &options.externalLightmaps;
        case OptionId::kSpawn: return &options.spawn;
        case OptionId::kUnmirrored: return &options.unmirrored;
        case OptionId::kGameLight: return &options.gameLight;
        case OptionId::kGamePixels: return &options.gamePixels;
        case OptionId::kWireframe: return &options.wireframe;
        case OptionId::kOverlay: return &options.overlay;
        case OptionId::kExportVisible: return &options.exportVisible;
        case OptionId::kForce: return &options.force;
        default: return nullptr;
    }
}

// Applies an option that takes a value; false with the reason in error.
bool ApplyValue(const OptionDefinition& option, const std::string& name, const std::string& value, CommandLine& options,
                std::string& error) {
    // The cases store a value or set error and return false; most limits also stand in the message
    // and have to be changed in both places.
    switch (option.id) {
        case OptionId::kOutput:
            if (value.empty()) {
                error = "the output path is empty";
                return false;
            }
            options.outputPath = value;
            return true;
        case OptionId::kTextures:
            // An empty folder is refused because the parser later takes an empty texturesDir to
            // mean that --textures was not given.
            if (value.empty()) {
                error = "the textures folder is empty";
                return false;
            }
            options.texturesDir = value;
            return true;
        case OptionId::kPos:
            if (!ParsePosition(value, options.position)) {
                error = "bad --pos '" + value + "': expected X,Y,Z, three finite numbers";
                return false;
            }
            // Kept apart from the position, since a given position equal to the default could not
            // be told from none.
            options.positionGiven = true;
            return true;
        case OptionId::kYaw:
        case OptionId::kPitch:
        // The three turns share one check; name puts the option actually typed into the message.
        case OptionId::kRoll: {
            float degrees = 0.0f;
            if (!ParseFloat(value, degrees)) {
                error = "bad " + name + " '" + value + "': expected a finite number of degrees";
                return false;
            }
            (option.id == OptionId::kYaw     ? options.yawDegrees
             : option.id == OptionId::kPitch ? options.pitchDegrees
                                             : options.rollDegrees) = degrees;
            return true;
        }
        case OptionId::kSize:
            if (!ParseSize(value, options.width, options.height)) {
                error = "bad --size '" + value + "': expected WxH, each 1 to " + std::to_string(kMaxRenderSide);
                return false;
            }
            // --size sets the picture size along with the frame size, while --thumbnail sets only
            // the frame size. After "--size 640x480 --thumbnail 128" the frame is 128x96 and the
            // picture size is still 640x480.
            options.pictureWidth = options.width;
            options.pictureHeight = options.height;
            return true;
        case OptionId::kThumbnail: {
            // A file manager gives the longer side alone (a thumbnailer's %s); the frame keeps the 4:3
            // of the default size.
            int side = 0;
            if (!ParseInt(value, 1, kMaxRenderSide, side)) {
                error = "bad --thumbnail '" + value + "': expected 1 to " + std::to_string(kMaxRenderSide);
                return false;
            }
            options.width = side;
            // Integer arithmetic rounds down: 128 gives 96 and 5 gives 3. A side of 1 would give
            // 0, so the height is held at 1 or more.
            options.height = side * 3 / 4 > 0 ? side * 3 / 4 : 1;
            options.thumbnailSide = side;
            return true;
        }
        case OptionId::kTime: {
            float seconds = 0.0f;
            // Refusing negative times leaves a negative timeSeconds to mean that no time was
            // given, which the end of ParseCommandLine relies on. The limit in the message is
            // written out and must follow kMaxShaderTime.
            if (!ParseFloat(value, seconds) || seconds < 0.0f || seconds > kMaxShaderTime) {
                error = "bad --time '" + value + "': expected 0 to 1000000 seconds";
                return false;
            }
            options.timeSeconds = seconds;
            return true;
        }
        case OptionId::kBatch:
        case OptionId::kCatalog:
            // The check for a missing level reads an empty batchList or catalogDir as not given,
            // so an empty value must not get through.
            if (value.empty()) {
                error = name + " needs a file or folder name";
                return false;
            }
            (option.id == OptionId::kBatch ? options.batchList : options.catalogDir) = value;
            return true;
        case OptionId::kJobs:
            // Parsed straight into the field: ParseInt leaves it alone on failure, so a refused
            // count keeps the earlier one.
            if (!ParseInt(value, 1, 4096, options.jobs)) {
                error = "bad " + name + " '" + value + "': expected 1 to 4096";
                return false;
            }
            return true;
        case OptionId::kTimeout:
            // The upper limit is one day: 24 * 3600 = 86400 seconds.
            if (!ParseInt(value, 1, 86400, options.timeoutSeconds)) {
                error = "bad --timeout '" + value + "': expected 1 to 86400 seconds";
                return false;
            }
            return true;
        // Stored as typed; neither the I/N form nor the auto forms are checked at this point.
        case OptionId::kShard: options.shard = value; return true;
        case OptionId::kWorkerMemory:
            // 1 << 20 is the 1048576 of the message, in MB.
            if (!ParseInt(value, 64, 1 << 20, options.workerMemoryMb)) {
                error = "bad --worker-memory '" + value + "': expected 64 to 1048576 MB";
                return false;
            }
            return true;
        case OptionId::kFrames:
            if (!ParseInt(value, 1, kMaxFrames, options.frames)) {
                error = "bad --frames '" + value + "': expected 1 to " + std::to_string(kMaxFrames);
                return false;
            }
            return true;
        case OptionId::kExport:
            // An empty exportPath means no export to the checks after the loop, so it cannot be
            // given as a value.
            if (value.empty()) {
                error = "the export path is empty";
                return false;
            }
            options.exportPath = value;
            return true;
        case OptionId::kExportScale:
            // ParseFloat stores a finite number before its sign is tested: "--export-scale 0" is
            // written and then refused. A caller must therefore not go on with the options after a
            // false return.
            if (!ParseFloat(value, options.exportScale) || !(options.exportScale > 0.0f)) {
                error = "bad --export-scale '" + value + "': expected a finite number above 0";
                return false;
            }
            return true;
        // An option with a value but no case above would be accepted here and its value dropped.
        default: return true;
    }
}

}  // namespace

// Each field is assigned, not merged, so a switch that is off also turns off what extensions held
// before.
void ApplyLevelExtensions(const CommandLine& options, LevelExtensions& extensions) {
    extensions.archives = options.archives;
    extensions.shaders = options.shaders;
    extensions.patches = options.patches;
    extensions.externalLightmaps = options.externalLightmaps;
    extensions.gameLight = options.gameLight;
    extensions.shaderTime = options.timeSeconds;
    // The spawn point option is what switches the entities on.
    extensions.entities = options.spawn;
}

const char* ProgramName(Program program) { return program == Program::kViewer ? "bspview" : "bsprender"; }

// Reads args from index 0, so the program's own name must not be among them. Settings are written
// over what options already holds, and when an option is repeated the last value wins. On success
// error is left as it was.
bool ParseCommandLine(Program program, const std::vector<std::string>& args, CommandLine& options, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as a level path, and so does anything after "--", which lets a path
        // begin with a dash. An empty argument comes this way too, to be refused below; testing it
        // first keeps arg[0] off an empty string.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!options.levelPath.empty()) {
                error = "more than one level given: '" + options.levelPath + "' and '" + arg + "'";
                return false;
            }
            if (arg.empty()) {
                error = "the level path is empty";
                return false;
            }
            options.levelPath = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        // Only long options are split, at the first '=': "--output=a=b" gives the value "a=b".
        // "-o=x" stays whole and is then an unknown option.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            // Kept apart from the value because "--output=" has one that is empty; it must reach
            // ApplyValue and be refused there, not take the next argument.
            hasValue = true;
        }
        const OptionDefinition* option = FindOption(name, program);
        if (option == nullptr) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (option->valueName == nullptr) {
            // Without this "--game=0" would quietly turn the option on.
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            // Stands for eight flags, the ones its help text lists; the two lists must be kept the
            // same. It only turns flags on, so it may come before or after them.
            if (option->id == OptionId::kGame) {
                for (bool* flag : {&options.archives, &options.shaders, &options.gameLight, &options.gamePixels,
                                   &options.patches, &options.externalLightmaps, &options.spawn, &options.unmirrored})
                    *flag = true;
                continue;
            }
            *FlagOf(option->id, options) = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--pos -10,0,5" works although
            // the value starts with a dash. Moving i on keeps the loop from reading it again as an
            // option.
            value = args[++i];
        }
        if (!ApplyValue(*option, name, value, options, error)) {
            return false;
        }
    }
    // ApplyValue lets no negative time in, so one found here is the caller's starting value:
    // bsprender then uses 0, while for the viewer it stays negative.
    if (program == Program::kRender && options.timeSeconds < 0.0) options.timeSeconds = 0.0;
    // Returns before the checks on combinations, so "bsprender --help" succeeds without a level. A
    // bad option anywhere in the list has already failed by now.
    if (options.help) {
        return true;
    }
    if (options.levelData && !options.texturesDir.empty()) {
        error = "--level-data and --textures both name the data folder: give one";
        return false;
    }
    // The scale is compared with 1, so "--export-scale 1" without --export passes: it asks for
    // nothing new.
    if (options.exportPath.empty() && (options.exportVisible || options.exportScale != 1.0f)) {
        error = "--export-scale and --export-visible need --export";
        return false;
    }
    // The viewer may start without a level; bsprender needs a level, a batch list or a catalog
    // folder.
    if (program == Program::kRender && options.levelPath.empty() && options.batchList.empty() &&
        options.catalogDir.empty()) {
        error = "no level given";
        return false;
    }
    return true;
}

// Puts together an opening text for the program, the rows of kOptions it accepts, and a closing
// text. The exit codes and statistics named in it are plain text and must be kept in step by hand.
std::string Usage(Program program) {
    std::string text;
    if (program == Program::kViewer) {
        text =
            "usage: bspview [OPTION...] [LEVEL.bsp]\n"
            "Opens a Quake III level (IBSP 46) and flies a free camera through it; File > Open BSP File opens\n"
            "another. Images are looked up under the data folder (the start-up folder unless an option says\n"
            "otherwise) as textures/<name>.jpg, else .tga; a face without an image shows its lightmap alone.\n";
    } else {
        text =
            "usage: bsprender LEVEL.bsp [OPTION...]\n"
            "       bsprender --batch LIST -o DIR [OPTION...]   (a collection: DIR/<archive>/<level>.*)\n"
            "       bsprender --catalog DIR\n"
            "Draws the frame the viewer shows from a camera pose, without a display, and prints one line of\n"
            "statistics. The pose starts as the viewer's opening pose (position 50,60,60 looking along -X),\n"
            "or with --spawn at the level's spawn point; --pos replaces its position, --yaw, --pitch and --roll\n"
            "then turn it about the camera's own axes, in that order.\n";
    }
    text += "Options:\n";
    for (const OptionDefinition& option : kOptions) {
        if (!Accepts(option, program)) {
            continue;
        }
        std::string left = "  ";
        if (option.shortName != nullptr) {
            left += std::string(option.shortName) + ", ";
        }
        left += option.name;
        if (option.valueName != nullptr) {
            left += std::string(" ") + option.valueName;
        }
        // Help starts at column 26. "  -o, --output PATH" is 19 characters long and gets 7 spaces;
        // a left part of 26 or more keeps its line, and the help goes on the next one, indented as
        // far.
        if (left.size() < 26) {
            left.resize(26, ' ');
        } else {
            left += "\n" + std::string(26, ' ');
        }
        // Help is not wrapped, so a row's text has to be short enough for its line.
        text += left + option.help + "\n";
    }
    if (program == Program::kViewer) {
        text +=
            "Keys: W/S forward/back, A/D left/right, R/F up/down, Q/E roll, right-button drag to look,\n"
            "      Space solid/wireframe, F12 screenshot (a PNG in the pictures folder), Escape quit.\n"
            "A .bsp file dropped on the window opens as File > Open would open it.\n"
            "Exit code: 0; 2 for bad arguments.\n";
    } else {
        text +=
            "Statistics: load_ms (reading the level and all its textures), frame_ms (wall time of a frame\n"
            "until the device has finished it, read-back excluded), faces (faces the visibility admits and\n"
            "draws), draws (draw calls), bindings (SetTexture calls), the camera's leaf and cluster,\n"
            "visible_clusters (clusters whose faces were admitted), textures_failed (texture records with no\n"
            "image found / all), lightmaps (lightmap textures made).\n"
            "Exit code: 0 drawn, 1 the level, device or output failed, 2 bad arguments.\n"
            "With --batch: 0 every level drawn, 1 some refused (each in its record), 2 bad arguments, 3 something\n"
            "failed that may pass when tried again (run it again: only what is missing is made).\n";
    }
    return text;
}
