/*
 * Adapts a parsed shader model to the fog code by picking out the fields each fog decision needs.
 */
#include "extensions/look/fog_shader.h"

bool FogParmsOfShader(const ShaderModel& model, FogParms* parms) {
    // The colour counts even when the distance is missing, as in the game.
    for (int k = 0; k < 3; ++k)
        parms->color[k] = model.fogColor[k];
    parms->distanceToOpaque = model.fogDepth;
    return model.fog;
}

FogPass FogPassOfShaderModel(const ShaderModel& model) {
    return FogPassOfShader(model.sort, (model.surfaceParms & surface_parm::kFog) != 0);
}

FogFade FogFadeOfShaderStage(const ShaderModel& model, int stage) {
    // Rejected before indexing, so a stage number outside the model or the stage array means no
    // fade.
    if (stage < 0 || stage >= model.stageCount || stage >= kMaxShaderStages) return FogFade::kNone;
    const ShaderStage& s = model.stages[stage];
    // Stage 0's blending is passed whichever stage is asked about.
    return FogFadeOfStage(s.srcBlend, s.dstBlend, model.stages[0].Blends());
}
