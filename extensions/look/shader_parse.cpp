/*
 * Turns the text of one shader block into a ShaderModel, with the game's defaults and
 * substitutions filled in. ParseShaderModel takes keywords from a Words reader that it shares with
 * the helpers, hands each '{' inside the block to ParseStage and ends with FinishSort. The helpers
 * ask for arguments within the line, so a missing one shows as an empty word and the next line's
 * keyword stays for the main loop. An unknown keyword or a broken block ends the parse with the
 * reason in the model's failure text, and what was read before it stays in the model.
 */
#include "extensions/look/shader_parse.h"

#include <charconv>
#include <cmath>

#include "extensions/gamedata/shader_tokens.h"

namespace {

bool Is(std::string_view a, const char* b) { return SameWord(a, b); }

// The length is tested first, so a word shorter than the prefix fails: "qer_editorimage" starts
// with "qer", "qe" does not.
bool StartsWith(std::string_view a, const char* prefix) {
    size_t n = 0;
    while (prefix[n] != '\0')
        ++n;
    return a.size() >= n && Is(a.substr(0, n), prefix);
}

// Words as the game's parser hands them out: asked for within the line, a word after a line break is
// not given (an empty word) and stays for the next ask. A brace ends the line's words too, as the
// table's reader takes it, so "{ map a }" on one line reads as it looks.
class Words {
public:
    explicit Words(std::string_view text) : tokens_(text.data(), text.size()) {}

    // Holds one token in hand: a word refused for the line stays in token_ with pending_ set, and
    // the next call looks at it again without reading on. For "sort" at the end of a line and
    // "cull none" on the next, Word() gives an empty word and the main loop's Next(true) then gets
    // "cull". With crossLines neither a line break nor a brace holds a word back.
    std::string_view Next(bool crossLines) {
        if (!pending_) {
            if (!tokens_.Next(&token_, &newLine_, &fault_)) return {};
            pending_ = true;
        }
        if (!crossLines && (newLine_ || token_ == "{" || token_ == "}")) return {};
        pending_ = false;
        // The line break before this word is used up with it and must not count against the next
        // one.
        newLine_ = false;
        return token_;
    }
    std::string_view Word() { return Next(false); }
    // Stops at a brace too, so a '}' at the end of the line is still there to close the stage.
    void SkipRestOfLine() {
        while (!Word().empty()) {
        }
    }

private:
    ShaderTokenizer tokens_;
    std::string_view token_;
    bool newLine_ = false;
    bool pending_ = false;
    ShaderScriptFault fault_;
};

WaveShape ShapeOf(std::string_view name) {
    if (Is(name, "square")) return WaveShape::kSquare;
    if (Is(name, "triangle")) return WaveShape::kTriangle;
    if (Is(name, "sawtooth")) return WaveShape::kSawtooth;
    if (Is(name, "inversesawtooth")) return WaveShape::kInverseSawtooth;
    if (Is(name, "noise")) return WaveShape::kNoise;
    return WaveShape::kSin;  // sin, and the game's choice for a name it does not know
}

// Shape, base, amplitude, phase, frequency; a missing word leaves the rest as they were.
void ParseWave(Words& words, Waveform* wave) {
    // The fields are filled in the order of the words: "sin 0.5 0.25" sets shape, base and
    // amplitude, while phase and frequency keep their values.
    std::string_view w = words.Word();
    if (w.empty()) return;
    wave->shape = ShapeOf(w);
    float* fields[] = {&wave->base, &wave->amplitude, &wave->phase, &wave->frequency};
    for (float* field : fields) {
        w = words.Word();
        if (w.empty()) return;
        *field = ParseScriptNumber(w);
    }
}

// "( a b c )": false, and what was read kept, when a parenthesis or a number is missing.
bool ParseVector(Words& words, int count, float* v) {
    // The word is used up even when it is not a parenthesis; v is then untouched.
    if (words.Word() != "(") return false;
    for (int i = 0; i < count; ++i) {
        std::string_view w = words.Word();
        if (w.empty()) return false;
        v[i] = ParseScriptNumber(w);
    }
    return words.Word() == ")";
}

// The game's names for blend factors; an unknown one is GL_ONE, as the game substitutes it.
uint8_t BlendFactor(std::string_view name, bool source) {
    using namespace blend_factor;
    if (Is(name, "GL_ONE")) return kOne;
    if (Is(name, "GL_ZERO")) return kZero;
    if (Is(name, "GL_SRC_ALPHA")) return kSrcAlpha;
    if (Is(name, "GL_ONE_MINUS_SRC_ALPHA")) return kInvSrcAlpha;
    if (Is(name, "GL_DST_ALPHA")) return kDestAlpha;
    if (Is(name, "GL_ONE_MINUS_DST_ALPHA")) return kInvDestAlpha;
    // The colour factors depend on the side: a source can name the destination's colour and a
    // destination the source's. GL_SRC_COLOR given as a source matches nothing and becomes kOne.
    if (source) {
        if (Is(name, "GL_DST_COLOR")) return kDestColor;
        if (Is(name, "GL_ONE_MINUS_DST_COLOR")) return kInvDestColor;
        if (Is(name, "GL_SRC_ALPHA_SATURATE")) return kSrcAlphaSat;
    } else {
        if (Is(name, "GL_SRC_COLOR")) return kSrcColor;
        if (Is(name, "GL_ONE_MINUS_SRC_COLOR")) return kInvSrcColor;
    }
    return kOne;
}

// One tcMod line. A modifier the game cannot read stays in the list as a stop: the game's loop over
// a stage's modifiers ends at it.
void ParseTcMod(Words& words, TcMod* mod) {
    *mod = TcMod();
    // The type is set only after the numbers have been read in full. "scale 2" stores the 2 but
    // stays kNone, and so becomes a stop.
    mod->type = TcModType::kNone;
    const std::string_view kind = words.Word();
    auto numbers = [&](int count, float* out) {
        for (int i = 0; i < count; ++i) {
            std::string_view w = words.Word();
            if (w.empty()) return false;
            out[i] = ParseScriptNumber(w);
        }
        return true;
    };
    if (Is(kind, "turb")) {
        float v[4];
        if (!numbers(4, v)) return;
        // turb has no word for its shape and is a sine wave; stretch below names its shape before
        // the four numbers.
        mod->wave = Waveform{WaveShape::kSin, v[0], v[1], v[2], v[3]};
        mod->type = TcModType::kTurb;
    } else if (Is(kind, "scale")) {
        if (numbers(2, mod->values)) mod->type = TcModType::kScale;
    } else if (Is(kind, "scroll")) {
        if (numbers(2, mod->values)) mod->type = TcModType::kScroll;
    } else if (Is(kind, "stretch")) {
        std::string_view shape = words.Word();
        float v[4];
        if (shape.empty() || !numbers(4, v)) return;
        mod->wave = Waveform{ShapeOf(shape), v[0], v[1], v[2], v[3]};
        mod->type = TcModType::kStretch;
    } else if (Is(kind, "transform")) {
        if (numbers(6, mod->values)) mod->type = TcModType::kTransform;
    } else if (Is(kind, "rotate")) {
        if (numbers(1, mod->values)) mod->type = TcModType::kRotate;
    } else if (Is(kind, "entityTranslate")) {
        mod->type = TcModType::kEntityTranslate;
    }
}

// The caller does not skip the rest of the line after this, so a word left over is taken for a
// keyword of the shader and, if unknown, fails it.
void ParseDeform(Words& words, ShaderModel* model) {
    const std::string_view kind = words.Word();
    if (kind.empty()) return;
    // The game ignores a fourth deform, and its words are then read as keywords of the shader.
    if (model->deformCount == kMaxShaderDeforms) return;
    // The slot is taken before the arguments are read. A deform with numbers missing still counts,
    // with 0 for those not read, and so does a kind that is not known below.
    ShaderDeform& deform = model->deforms[model->deformCount++];
    deform.kind = std::string(kind);
    // Folded to lower case because the comparisons below are exact.
    for (char& c : deform.kind)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto numbers = [&](int count) {
        for (int i = 0; i < count; ++i) {
            std::string_view w = words.Word();
            if (w.empty()) return false;
            deform.values[i] = ParseScriptNumber(w);
        }
        return true;
    };
    // One number comes before the wave: "wave 100 sin 0 3 0 0.5" puts 100 in values[0] and leaves
    // the rest to ParseWave. For move there are three such numbers.
    if (deform.kind == "wave") {
        if (numbers(1)) ParseWave(words, &deform.wave);
    } else if (deform.kind == "normal") {
        numbers(2);
    } else if (deform.kind == "bulge") {
        numbers(3);
    } else if (deform.kind == "move") {
        if (numbers(3)) ParseWave(words, &deform.wave);
    }
}

// The shader becomes a sky only when all three words are there. "env/hills 512" alone sets the far
// box and the height but leaves sky false. A "-" names no box and still counts as a word.
void ParseSkyParms(Words& words, ShaderModel* model) {
    std::string_view w = words.Word();
    if (w.empty()) return;
    if (w != "-") model->skyFarBox.assign(w);
    w = words.Word();
    if (w.empty()) return;
    model->cloudHeight = ParseScriptNumber(w);
    // A word that is no number also reads as 0, so "-" for the height gives 512 as well.
    if (model->cloudHeight == 0.0f) model->cloudHeight = 512.0f;
    w = words.Word();
    if (w.empty()) return;
    if (w != "-") model->skyInnerBox.assign(w);
    model->sky = true;
}

void ParseSort(Words& words, ShaderModel* model) {
    using namespace shader_sort;
    const std::string_view w = words.Word();
    // A word that is none of the names below is read as a number: "5" gives the same sort as
    // "seeThrough". A name that is not known reads as 0, which FinishSort treats as no sort given.
    if (w.empty()) return;
    if (Is(w, "portal"))
        model->sort = kPortal;
    else if (Is(w, "sky"))
        model->sort = kEnvironment;
    else if (Is(w, "opaque"))
        model->sort = kOpaque;
    else if (Is(w, "decal"))
        model->sort = kDecal;
    else if (Is(w, "seeThrough"))
        model->sort = kSeeThrough;
    else if (Is(w, "banner"))
        model->sort = kBanner;
    else if (Is(w, "additive"))
        model->sort = kBlend1;
    else if (Is(w, "nearest"))
        model->sort = kNearest;
    else if (Is(w, "underwater"))
        model->sort = kUnderwater;
    else
        model->sort = ParseScriptNumber(w);
}

// The flags add up over several lines: "nodraw" and "trans" give 1 | 4 = 5. A name not listed is
// passed over without failing the shader.
void ParseSurfaceParm(std::string_view w, ShaderModel* model) {
    using namespace surface_parm;
    if (Is(w, "nodraw"))
        model->surfaceParms |= kNoDraw;
    else if (Is(w, "sky"))
        model->surfaceParms |= kSky;
    else if (Is(w, "trans"))
        model->surfaceParms |= kTrans;
    else if (Is(w, "nolightmap"))
        model->surfaceParms |= kNoLightmap;
    else if (Is(w, "fog"))
        model->surfaceParms |= kFog;
    else if (Is(w, "nomarks"))
        model->surfaceParms |= kNoMarks;
}

// One stage, from after its '{' to its '}'; false, with the reason, where the game gives up.
bool ParseStage(Words& words, ShaderStage* stage, std::string* failure) {
    // Remembers a depthWrite line, so that a blendFunc after it does not switch depth writes off
    // again. The two lines then mean the same in either order.
    bool depthWriteExplicit = false;
    for (;;) {
        // Arguments that a keyword did not take come back here as keywords: "map a b" fails the
        // stage at "b".
        const std::string_view key = words.Next(true);
        if (key.empty()) {
            *failure = "a stage is not closed";
            return false;
        }
        if (key == "}") break;
        if (Is(key, "map") || Is(key, "clampMap")) {
            const bool clamp = Is(key, "clampMap");
            const std::string_view image = words.Word();
            if (image.empty()) {
                *failure = std::string(key) + " names no image";
                return false;
            }
            stage->clamp = clamp;
            // A later map line replaces an earlier animMap; the frames it leaves in images[1]
            // onwards no longer count once imageCount is 1.
            stage->imageCount = 1;
            stage->animFrequency = 0.0f;
            // Only map knows the two special names; after clampMap they are taken as the names of
            // images.
            if (!clamp && Is(image, "$whiteimage")) {
                stage->map = StageMap::kWhite;
                stage->imageCount = 0;
            } else if (!clamp && Is(image, "$lightmap")) {
                stage->map = StageMap::kLightmap;
                stage->imageCount = 0;
            } else {
                stage->map = StageMap::kImage;
                stage->images[0].assign(image);
            }
        } else if (Is(key, "animMap")) {
            const std::string_view frequency = words.Word();
            if (frequency.empty()) {
                *failure = "animMap has no frequency";
                return false;
            }
            stage->animFrequency = ParseScriptNumber(frequency);
            stage->imageCount = 0;
            // Frames past the eighth are read and ignored, as the game ignores them.
            for (std::string_view frame = words.Word(); !frame.empty(); frame = words.Word()) {
                if (stage->imageCount < kMaxAnimationFrames) stage->images[stage->imageCount++].assign(frame);
            }
            // A frequency with no frames after it leaves the stage without an image instead of
            // failing it.
            stage->map = stage->imageCount > 0 ? StageMap::kImage : StageMap::kNone;
        } else if (Is(key, "videoMap")) {
            // No cinematics here: the stage has no image, as in the game without the video.
            if (words.Word().empty()) {
                *failure = "videoMap names no video";
                return false;
            }
        } else if (Is(key, "alphaFunc")) {
            const std::string_view f = words.Word();
            if (f.empty()) {
                *failure = "alphaFunc names no function";
                return false;
            }
            stage->alphaTest = Is(f, "GT0")     ? AlphaTest::kGreater0
                               : Is(f, "LT128") ? AlphaTest::kLess128
                               : Is(f, "GE128") ? AlphaTest::kGreaterEqual128
                                                : AlphaTest::kNone;
        } else if (Is(key, "depthFunc")) {
            const std::string_view f = words.Word();
            if (f.empty()) {
                *failure = "depthFunc names no function";
                return false;
            }
            // A function that is neither of these leaves the setting as it was.
            if (Is(f, "lequal")) stage->depthEqual = false;
            if (Is(f, "equal")) stage->depthEqual = true;
        } else if (Is(key, "detail")) {
            stage->detail = true;
        } else if (Is(key, "blendFunc")) {
            const std::string_view a = words.Word();
            if (a.empty()) continue;
            using namespace blend_factor;
            if (Is(a, "add")) {
                stage->srcBlend = kOne;
                stage->dstBlend = kOne;
            } else if (Is(a, "filter")) {
                stage->srcBlend = kDestColor;
                stage->dstBlend = kZero;
            } else if (Is(a, "blend")) {
                stage->srcBlend = kSrcAlpha;
                stage->dstBlend = kInvSrcAlpha;
            } else {
                stage->srcBlend = BlendFactor(a, true);
                const std::string_view b = words.Word();
                // With one factor alone, the depth write line below is passed over and dstBlend
                // keeps what it had. "blendFunc GL_SRC_ALPHA" as the stage's one blend line thus
                // ends as kSrcAlpha with kOne, depth writes still on.
                if (b.empty()) continue;
                stage->dstBlend = BlendFactor(b, false);
            }
            if (!depthWriteExplicit) stage->depthWrite = false;
        } else if (Is(key, "rgbGen")) {
            // An unknown or missing name leaves rgbGen alone, so a stage with no other rgbGen line
            // gets the default chosen after the loop.
            const std::string_view g = words.Word();
            if (Is(g, "wave")) {
                ParseWave(words, &stage->rgbWave);
                stage->rgbGen = RgbGen::kWave;
            } else if (Is(g, "const")) {
                // Starts from black, not from the white default, because ParseVector may stop
                // early and its result is not looked at: "( 1 0.5" gives 1, 0.5, 0.
                float color[3] = {0.0f, 0.0f, 0.0f};
                ParseVector(words, 3, color);
                for (int i = 0; i < 3; ++i)
                    stage->constColor[i] = color[i];
                stage->rgbGen = RgbGen::kConst;
            } else if (Is(g, "identity")) {
                stage->rgbGen = RgbGen::kIdentity;
            } else if (Is(g, "identityLighting")) {
                stage->rgbGen = RgbGen::kIdentityLighting;
            } else if (Is(g, "entity")) {
                stage->rgbGen = RgbGen::kEntity;
            } else if (Is(g, "oneMinusEntity")) {
                stage->rgbGen = RgbGen::kOneMinusEntity;
            } else if (Is(g, "vertex")) {
                stage->rgbGen = RgbGen::kVertex;
                // rgbGen vertex brings the vertex alpha with it, unless an alphaGen line has
                // already chosen one; an alphaGen line after it can still replace it. exactVertex
                // leaves the alpha alone.
                if (stage->alphaGen == AlphaGen::kUnset) stage->alphaGen = AlphaGen::kVertex;
            } else if (Is(g, "exactVertex")) {
                stage->rgbGen = RgbGen::kExactVertex;
            } else if (Is(g, "lightingDiffuse")) {
                stage->rgbGen = RgbGen::kLightingDiffuse;
            } else if (Is(g, "oneMinusVertex")) {
                stage->rgbGen = RgbGen::kOneMinusVertex;
            }
        } else if (Is(key, "alphaGen")) {
            const std::string_view g = words.Word();
            if (Is(g, "wave")) {
                ParseWave(words, &stage->alphaWave);
                stage->alphaGen = AlphaGen::kWave;
            } else if (Is(g, "const")) {
                // A missing number reads as 0, not as the default of 1.
                stage->constAlpha = ParseScriptNumber(words.Word());
                stage->alphaGen = AlphaGen::kConst;
            } else if (Is(g, "identity")) {
                stage->alphaGen = AlphaGen::kIdentity;
            } else if (Is(g, "entity")) {
                stage->alphaGen = AlphaGen::kEntity;
            } else if (Is(g, "oneMinusEntity")) {
                stage->alphaGen = AlphaGen::kOneMinusEntity;
            } else if (Is(g, "vertex")) {
                stage->alphaGen = AlphaGen::kVertex;
            } else if (Is(g, "lightingSpecular")) {
                stage->alphaGen = AlphaGen::kLightingSpecular;
            } else if (Is(g, "oneMinusVertex")) {
                stage->alphaGen = AlphaGen::kOneMinusVertex;
            } else if (Is(g, "portal")) {
                stage->alphaGen = AlphaGen::kPortal;
                const std::string_view range = words.Word();
                stage->portalRange = range.empty() ? 256.0f : ParseScriptNumber(range);
            }
        } else if (Is(key, "tcGen") || Is(key, "texgen")) {
            const std::string_view g = words.Word();
            if (Is(g, "environment")) {
                stage->tcGen = TcGen::kEnvironment;
            } else if (Is(g, "lightmap")) {
                stage->tcGen = TcGen::kLightmap;
            } else if (Is(g, "texture") || Is(g, "base")) {
                stage->tcGen = TcGen::kTexture;
            } else if (Is(g, "vector")) {
                // A vector cut short does not fail the stage; the numbers not read stay as they
                // were, 0 at first.
                ParseVector(words, 3, stage->tcGenVectors[0]);
                ParseVector(words, 3, stage->tcGenVectors[1]);
                stage->tcGen = TcGen::kVector;
            }
        } else if (Is(key, "tcMod")) {
            // The game refuses the whole level here; we give up on the shader alone.
            if (stage->tcModCount == kMaxStageTcMods) {
                *failure = "more than 4 tcMods in a stage";
                return false;
            }
            // The slot is counted before the line is read, so a modifier that turns out unreadable
            // also uses up one of the four.
            ParseTcMod(words, &stage->tcMods[stage->tcModCount++]);
            // Drops words beyond those the modifier takes, so that "scroll 1 0 extra" does not
            // fail on "extra" as a keyword.
            words.SkipRestOfLine();
        } else if (Is(key, "depthWrite")) {
            stage->depthWrite = true;
            depthWriteExplicit = true;
        } else {
            *failure = "unknown stage keyword '" + std::string(key) + "'";
            return false;
        }
    }

    using namespace blend_factor;
    // The defaults wait for the closing brace because they depend on the stage's final blend and
    // map, which may come on any of its lines. Here a stage that is opaque, additive or alpha
    // blended gets kIdentityLighting, while a "filter" stage, with kDestColor as its source, gets
    // kIdentity.
    if (stage->rgbGen == RgbGen::kUnset) {
        const bool lighting = stage->srcBlend == 0 || stage->srcBlend == kOne || stage->srcBlend == kSrcAlpha;
        stage->rgbGen = lighting ? RgbGen::kIdentityLighting : RgbGen::kIdentity;
    }
    // GL_ONE GL_ZERO is no blending at all, and writes depth.
    if (stage->srcBlend == kOne && stage->dstBlend == kZero) {
        // Back to 0, so Blends() is false and FinishSort sees an opaque stage.
        stage->srcBlend = stage->dstBlend = 0;
        stage->depthWrite = true;
    }
    // A source factor with no destination read: the game's destination bits stay zero, GL_ONE.
    if (stage->srcBlend != 0 && stage->dstBlend == 0) stage->dstBlend = kOne;
    if (stage->tcGen == TcGen::kUnset)
        stage->tcGen = stage->map == StageMap::kLightmap ? TcGen::kLightmap : TcGen::kTexture;
    return true;
}

// The game's FinishShader: the sort a shader gets when its script names none.
void FinishSort(ShaderModel* model) {
    using namespace shader_sort;
    // A sky overrides even a sort the script names; the steps after it fill in a sort that is
    // still 0. That makes their order matter: polygonOffset gives kDecal before the blending is
    // looked at.
    if (model->sky) model->sort = kEnvironment;
    if (model->polygonOffset && model->sort == 0.0f) model->sort = kDecal;
    // The first stage decides. If it is opaque, stages blended over it leave the shader at
    // kOpaque. If it is "blendFunc add", depth writes are off and the sort is kBlend0, 9; with a
    // depthWrite line as well it is kSeeThrough, 5.
    if (model->stageCount > 0 && model->stages[0].Blends()) {
        for (int i = 0; i < model->stageCount && model->sort == 0.0f; ++i) {
            if (!model->stages[i].Blends()) continue;
            model->sort = model->stages[i].depthWrite ? kSeeThrough : kBlend0;
        }
    }
    if (model->sort == 0.0f) model->sort = kOpaque;
}

}  // namespace

// Reads the longest number at the start of the word, whatever the locale: "0.5x" gives 0.5. A word
// with no number, an empty word and a number too large for a float such as "1e99" give 0.
float ParseScriptNumber(std::string_view word) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    // from_chars does not accept a leading plus sign.
    if (begin != end && *begin == '+') ++begin;
    float value = 0.0f;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan" as numbers; the second test turns them into 0, so
    // callers get a finite value.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0f;
    return value;
}

// The body has to begin with the block's '{'; reading stops at the matching '}' and text after it
// is not looked at. The caller tells success from failure by whether failure is empty.
ShaderModel ParseShaderModel(const std::string& name, const std::string& script, std::string_view body) {
    ShaderModel model;
    model.name = name;
    model.script = script;
    Words words(body);
    // A failed model still goes through FinishSort, so it too leaves with a sort other than 0.
    auto fail = [&](std::string reason) {
        model.failure = std::move(reason);
        FinishSort(&model);
        return model;
    };
    if (words.Next(true) != "{") return fail("the block does not open with '{'");
    for (;;) {
        const std::string_view key = words.Next(true);
        if (key.empty()) return fail("the block is not closed");
        if (key == "}") break;
        if (key == "{") {
            if (model.stageCount >= kMaxShaderStages) return fail("more than 8 stages");
            // The stage is read in place but counted only when it succeeds, so a broken one lies
            // outside stageCount. The limit is tested first because stages has no ninth slot.
            ShaderStage& stage = model.stages[model.stageCount];
            std::string failure;
            if (!ParseStage(words, &stage, &failure)) return fail(failure);
            ++model.stageCount;
            continue;
        }
        // Lines for the editor and the level compiler are recognised by their prefix and dropped
        // whole, however many words they hold.
        if (StartsWith(key, "qer") || StartsWith(key, "q3map") || Is(key, "tessSize")) {
            words.SkipRestOfLine();
        } else if (Is(key, "deformVertexes")) {
            ParseDeform(words, &model);
        } else if (Is(key, "clampTime") || Is(key, "light")) {
            words.Word();
        } else if (Is(key, "surfaceParm")) {
            ParseSurfaceParm(words.Word(), &model);
        } else if (Is(key, "nomipmaps")) {
            // Switching off mipmaps switches off picmip too, but not the other way round.
            model.noMipMaps = model.noPicMip = true;
        } else if (Is(key, "nopicmip")) {
            model.noPicMip = true;
        } else if (Is(key, "polygonOffset")) {
            model.polygonOffset = true;
        } else if (Is(key, "entityMergable")) {
            model.entityMergable = true;
        } else if (Is(key, "fogParms")) {
            // The colour is required and the depth is not: without a depth the shader is still
            // good, but fog stays false.
            if (!ParseVector(words, 3, model.fogColor)) return fail("fogParms without a ( r g b ) colour");
            const std::string_view depth = words.Word();
            if (!depth.empty()) {
                model.fogDepth = ParseScriptNumber(depth);
                model.fog = true;
            }
            words.SkipRestOfLine();
        } else if (Is(key, "portal")) {
            model.portal = true;
            // Counts as a sort given by the script: a sort line further down replaces it, and
            // polygonOffset or blending do not.
            model.sort = shader_sort::kPortal;
        } else if (Is(key, "skyParms")) {
            ParseSkyParms(words, &model);
        } else if (Is(key, "cull")) {
            const std::string_view c = words.Word();
            // Other words, "front" among them, leave cull as it was, which is kFront unless an
            // earlier line changed it.
            if (Is(c, "none") || Is(c, "twosided") || Is(c, "disable")) model.cull = CullType::kNone;
            if (Is(c, "back") || Is(c, "backside") || Is(c, "backsided")) model.cull = CullType::kBack;
        } else if (Is(key, "sort")) {
            ParseSort(words, &model);
        } else {
            return fail("unknown keyword '" + std::string(key) + "'");
        }
    }
    // A sky or a fog volume may do without stages. For fog it is the surfaceParm that counts here,
    // not a fogParms line.
    if (model.stageCount == 0 && !model.sky && (model.surfaceParms & surface_parm::kFog) == 0) {
        return fail("no stages");
    }
    FinishSort(&model);
    return model;
}
