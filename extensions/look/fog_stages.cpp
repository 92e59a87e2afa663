#include "extensions/look/fog_stages.h"

#include <algorithm>

FogFade FogFadeOfStage(bool blends, FogBlendFactor source, FogBlendFactor destination, bool firstStageBlends) {
    if (!blends || !firstStageBlends) return FogFade::kNone;
    using F = FogBlendFactor;
    if ((source == F::kOne && destination == F::kOne) || (source == F::kZero && destination == F::kOneMinusSrcColor)) {
        return FogFade::kRgb;
    }
    if (source == F::kSrcAlpha && destination == F::kOneMinusSrcAlpha) return FogFade::kAlpha;
    if (source == F::kOne && destination == F::kOneMinusSrcAlpha) return FogFade::kRgba;
    return FogFade::kNone;
}

FogPass FogPassOfShader(float sort, bool surfaceparmFog) {
    if (sort <= kSortOpaque) return FogPass::kEqual;
    return surfaceparmFog ? FogPass::kLessEqual : FogPass::kNone;
}

void FadeByFog(FogFade fade, float density, uint8_t rgba[4]) {
    if (fade == FogFade::kNone) return;
    const float keep = 1.0f - (density >= 0.0f ? std::min(density, 1.0f) : 0.0f);
    const int first = fade == FogFade::kAlpha ? 3 : 0;
    const int last = fade == FogFade::kRgb ? 2 : 3;
    for (int k = first; k <= last; ++k)
        rgba[k] = static_cast<uint8_t>(rgba[k] * keep);
}
