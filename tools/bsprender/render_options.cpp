/*
 * Turns bsprender's arguments into RenderOptions and holds the usage text. ParseRenderOptions
 * walks the arguments once from left to right, sorts each into level path, flag or valued option,
 * and passes values to small parsers that accept only a wholly well-formed string. Those parsers
 * write their result only on success, so a bad value leaves its default or earlier setting alone.
 * A repeated option overrides the earlier one, while a second level is an error.
 */
#include "tools/bsprender/render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// A whole-string float: no trailing text, finite.
bool ParseFloat(const std::string& text, float& value) {
    // strtof would skip leading blanks by itself, so they are turned away first.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) {
        return false;
    }
    // strtof sets errno on a range error but never clears it, so an old ERANGE would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    float parsed = std::strtof(text.c_str(), &end);
    // "1.5x" stops short of the end, "1e99" overflows a float, and "inf" and "nan" parse in full
    // but aren't finite.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// A whole decimal number within minimum and maximum, both included. The first character must be a
// digit, which rules out signs and leading blanks that strtol would accept: "+5" fails.
bool ParseInt(const std::string& text, int minimum, int maximum, int& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // The range is checked on the long, so the cast below can't lose anything.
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
        // The first two numbers must be followed by a comma and the third must not. "1,2" fails at
        // the second number for want of a comma, and "1,2,3,4" fails at the third for having one.
        if ((i < 2) != (comma != std::string::npos)) {
            return false;
        }
        std::string part = text.substr(start, i < 2 ? comma - start : std::string::npos);
        if (!ParseFloat(part, parsed[i])) {
            return false;
        }
        // After the third number comma is npos and this wraps to 0, which does no harm since the
        // loop ends there.
        start = comma + 1;
    }
    // Copied only once all three have parsed, so a bad third number doesn't leave a half-changed
    // position.
    for (int i = 0; i < 3; ++i) {
        position[i] = parsed[i];
    }
    return true;
}

// Splits at the first x of either case: "800x600" gives 800 and 600. A missing side is an empty
// string, which ParseInt refuses, and so is the "600x2" left over from "800x600x2".
bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    if (!ParseInt(text.substr(0, x), 1, kMaxImageSide, w) || !ParseInt(text.substr(x + 1), 1, kMaxImageSide, h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace

bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // An empty argument, a lone "-" and whatever follows "--" count as the level path, so a
        // file whose name begins with a dash can be given after "--".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!options.levelPath.empty()) {
                error = "more than one level given: '" + options.levelPath + "' and '" + arg + "'";
                return false;
            }
            // An empty levelPath means that no level was seen yet, so an empty argument can't be
            // stored as one.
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
        // Only names with two dashes are split, at the first equals sign, so a value may contain
        // more of them. "--size=640x480" gives "--size" and "640x480", while "-o=a.png" stays
        // whole and ends as an unknown option.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }

        if (name == "--wireframe" || name == "--overlay" || name == "--help" || name == "-h") {
            // hasValue is set even when nothing follows the equals sign, so "--wireframe=" is
            // refused as well.
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            if (name == "--wireframe") {
                options.wireframe = true;
            } else if (name == "--overlay") {
                options.overlay = true;
            } else {
                options.help = true;
            }
            continue;
        }

        // A name listed here also needs a branch below; without one its value would be consumed
        // and silently dropped.
        static const char* const kValued[] = {"-o",     "--output", "--pos",      "--yaw",   "--pitch",
                                              "--roll", "--size",   "--textures", "--frames"};
        bool known = false;
        for (const char* valued : kValued) {
            known = known || name == valued;
        }
        if (!known) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which lets "--yaw -90" work but
            // also makes "-o --overlay" name a file. Advancing i keeps the loop from reading it
            // again.
            value = args[++i];
        }

        if (name == "-o" || name == "--output") {
            // Refused because an empty outputPath stands for no image at all.
            if (value.empty()) {
                error = "the output path is empty";
                return false;
            }
            options.outputPath = value;
        } else if (name == "--textures") {
            if (value.empty()) {
                error = "the textures folder is empty";
                return false;
            }
            options.texturesDir = value;
        } else if (name == "--pos") {
            if (!ParsePosition(value, options.position)) {
                error = "bad --pos '" + value + "': expected X,Y,Z, three finite numbers";
                return false;
            }
        } else if (name == "--yaw" || name == "--pitch" || name == "--roll") {
            // Parsed into a local first; the conditional expression below then picks the field
            // that is assigned.
            float degrees = 0.0f;
            if (!ParseFloat(value, degrees)) {
                error = "bad " + name + " '" + value + "': expected a finite number of degrees";
                return false;
            }
            (name == "--yaw"     ? options.yawDegrees
             : name == "--pitch" ? options.pitchDegrees
                                 : options.rollDegrees) = degrees;
        } else if (name == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                error = "bad --size '" + value + "': expected WxH, each 1 to " + std::to_string(kMaxImageSide);
                return false;
            }
        } else if (name == "--frames") {
            if (!ParseInt(value, 1, kMaxFrames, options.frames)) {
                error = "bad --frames '" + value + "': expected 1 to " + std::to_string(kMaxFrames);
                return false;
            }
        }
    }
    // Help lifts the need for a level, but only after every argument has parsed: "--help --bogus"
    // is still an error.
    if (options.help) {
        return true;
    }
    if (options.levelPath.empty()) {
        error = "no level given";
        return false;
    }
    return true;
}

// Returns a string literal, so the caller frees nothing. The defaults quoted in the text repeat
// the initializers in RenderOptions and have to change with them.
const char* RenderUsage() {
    return "usage: bsprender LEVEL.bsp [-o OUT.png] [--pos X,Y,Z] [--yaw DEG] [--pitch DEG] [--roll DEG]\n"
           "                 [--size WxH] [--wireframe] [--overlay] [--textures DIR] [--frames N]\n"
           "Draws the frame the viewer shows from a camera pose, without a display, and prints one line of\n"
           "statistics. The pose starts as the viewer's opening pose (position 50,60,60 looking along -X);\n"
           "--pos moves it, --yaw, --pitch and --roll then turn it about the camera's own axes, in that order.\n"
           "Textures are looked up under the current directory, or under DIR with --textures.\n"
           "  -o, --output PATH  write the frame as PNG (atomically: nothing is left on failure)\n"
           "  --size WxH         back buffer size (default 800x600)\n"
           "  --wireframe        wireframe fill, as the viewer's space bar gives\n"
           "  --overlay          draw the viewer's overlay text as well\n"
           "  --frames N         draw N frames and report the median frame time\n"
           "Statistics: load_ms (reading the level and all its textures), frame_ms (wall time of a frame\n"
           "until the device has finished it, read-back excluded), faces (faces the visibility admits and\n"
           "draws), draws (draw calls), bindings (SetTexture calls), the camera's leaf and cluster,\n"
           "visible_clusters, textures_failed (texture records with no image found / all).\n"
           "Exit code: 0 drawn, 1 the level, device or output failed, 2 bad arguments.\n";
}
