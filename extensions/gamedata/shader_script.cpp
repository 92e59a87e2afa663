/*
 * Turns a script's text into table entries in one forward pass: the tokenizer supplies the words,
 * a depth counter follows the braces, and a shader reaches the table only when its block closes. A
 * fault therefore drops the shader being read and leaves the earlier ones in place. Up to two
 * image names are picked out of each block on the way.
 */
#include "extensions/gamedata/shader_script.h"

#include <string_view>

#include "extensions/gamedata/shader_tokens.h"

namespace {

// Deeper than any real script nests; a limit keeps a hostile one from costing more.
const int kMaxDepth = 16;

// An empty name is what a directive without an image leaves behind. Refusing it, like $lightmap,
// keeps stageImage empty, so later directives and stages are still tried.
bool UsableImage(std::string_view name) { return !name.empty() && name[0] != '$' && name[0] != '*'; }

}  // namespace

bool ParseShaderScript(const char* text, size_t length, ShaderTable* table, ShaderScriptFault* fault,
                       const std::string& script) {
    ShaderTokenizer tokens(text, length);
    std::string_view token;
    bool newLine = false;
    bool pending = false;  // a word read ahead, not yet used
    // A word pushed back is still in token and newLine, so handing it out again only clears the
    // flag.
    auto next = [&]() {
        if (pending) {
            pending = false;
            return true;
        }
        return tokens.Next(&token, &newLine, fault);
    };
    auto fail = [&](int line, std::string reason) {
        fault->line = line;
        fault->reason = std::move(reason);
        return false;
    };

    while (next()) {
        if (token == "{" || token == "}") return fail(tokens.TokenLine(), "a brace with no shader name");
        const std::string name = FoldDataName(token.data(), token.size());
        const int nameLine = tokens.TokenLine();
        if (!next()) {
            // Next returns false both at the end and at a fault. On a fault it has already filled
            // in the line and reason, which fail would overwrite.
            return tokens.failed() ? false : fail(nameLine, "shader " + name + " has no body");
        }
        if (token != "{") return fail(tokens.TokenLine(), "expected '{' after shader " + name);

        ShaderImages images;
        const char* bodyStart = token.data();
        int depth = 1;
        while (depth > 0) {
            if (!next()) {
                return tokens.failed() ? false : fail(tokens.Line(), "shader " + name + " is not closed");
            }
            if (token == "{") {
                // The shader's own brace counts as depth 1 and a stage as 2; depth 16 passes and
                // 17 fails.
                if (++depth > kMaxDepth) return fail(tokens.TokenLine(), "blocks nested too deep");
                continue;
            }
            if (token == "}") {
                // Tokens are views into the script's text, so the body can be cut out by pointer;
                // the + 1 takes in the closing brace.
                if (--depth == 0) images.body.assign(bodyStart, static_cast<size_t>(token.data() + 1 - bodyStart));
                continue;
            }
            // A directive: its keyword, then the words on the same line.
            const std::string_view keyword = token;
            std::string_view arguments[2];
            int argumentCount = 0;
            while (next()) {
                // The directive's end shows only once the word after it has been read, so that
                // word is kept for the outer loop.
                if (newLine || token == "{" || token == "}") {
                    pending = true;
                    break;
                }
                if (argumentCount < 2) arguments[argumentCount] = token;
                ++argumentCount;
            }
            if (tokens.failed()) return false;
            if (depth == 1 && SameWord(keyword, "qer_editorimage") && argumentCount >= 1 &&
                images.editorImage.empty()) {
                images.editorImage.assign(arguments[0]);
            } else if (depth == 2 && images.stageImage.empty()) {
                std::string_view image;
                if ((SameWord(keyword, "map") || SameWord(keyword, "clampMap")) && argumentCount >= 1) {
                    image = arguments[0];
                } else if (SameWord(keyword, "animMap") && argumentCount >= 2) {
                    // The word before the frames is a number: "animMap 8 a.tga b.tga" gives a.tga.
                    image = arguments[1];
                }
                if (UsableImage(image)) images.stageImage.assign(image);
            }
        }
        // Tested only after the whole block is consumed, so that the tokenizer stands at the next
        // shader's name.
        if (table->find(name) != table->end()) continue;
        images.script = script;
        table->emplace(name, std::move(images));
    }
    return !tokens.failed();
}
