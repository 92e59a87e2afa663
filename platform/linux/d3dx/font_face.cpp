/*
 * Asks fontconfig for the installed font nearest to a family, weight and slant, and returns its
 * file path and face index. The request is built as a pattern, completed by fontconfig's
 * substitutions, matched, and then checked for the needed character. One mutex covers the whole
 * search, including the one-time initialisation, whose result is kept for later calls.
 */
#include "platform/linux/d3dx/font_face.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BSPVIEW_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BSPVIEW_LEAK_CHECKS 1
#endif
#ifdef BSPVIEW_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::d3dx {
namespace {

// fontconfig keeps a little of its set-up for the life of the process (freed only by FcFini,
// which would pull the configuration from under GTK); the leak checker is told so.
bool InitialiseFontconfig() {
#ifdef BSPVIEW_LEAK_CHECKS
    __lsan_disable();
#endif
    const bool ok = FcInit() == FcTrue;
#ifdef BSPVIEW_LEAK_CHECKS
    __lsan_enable();
#endif
    return ok;
}

}  // namespace

bool FindFontFile(const char* family, int weight, bool italic, char32_t needed, FontFile* out) {
    // fontconfig's matching is not safe to run from several threads at once.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static const bool initialised = InitialiseFontconfig();
    if (!initialised) return false;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (family && *family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Converts to fontconfig's own weight scale, where 400 becomes 80 and 700 becomes 200. A
    // weight of 0 or less is left out, and the default substitution below fills it in.
    if (weight > 0) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 1000 ? 1000 : weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* charset = nullptr;
    if (needed != 0) {
        charset = FcCharSetCreate();
        if (charset) {
            FcCharSetAddChar(charset, FcChar32(needed));
            FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        }
    }
    // Both substitutions must come before FcFontMatch, which expects a pattern with the
    // configuration's rules and the defaults already applied.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    bool found = false;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* covered = nullptr;
        // The match is only the nearest font and may still lack the character, so its own
        // character set decides.
        const bool covers = needed == 0 || (FcPatternGetCharSet(match, FC_CHARSET, 0, &covered) == FcResultMatch &&
                                            FcCharSetHasChar(covered, FcChar32(needed)));
        if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The string belongs to match, so it is copied before the pattern is destroyed.
            out->path = reinterpret_cast<const char*>(file);
            out->index = index;
            found = true;
        }
        FcPatternDestroy(match);
    }
    // The pattern took its own reference to the set; this drops the one from FcCharSetCreate.
    if (charset) FcCharSetDestroy(charset);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace platform::d3dx
