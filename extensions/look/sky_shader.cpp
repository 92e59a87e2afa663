/*
 * Copies a parsed shader's sky settings, writing "-" for an empty box name; without a sky, parms
 * stays untouched.
 */
#include "extensions/look/sky_shader.h"

bool SkyParmsOfShader(const ShaderModel& model, SkyParms* parms) {
    if (!model.sky) return false;
    parms->farBox = model.skyFarBox.empty() ? "-" : model.skyFarBox;
    parms->cloudHeight = model.cloudHeight;
    parms->nearBox = model.skyInnerBox.empty() ? "-" : model.skyInnerBox;
    return true;
}
