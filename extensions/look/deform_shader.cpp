/*
 * Translates each deform's kind word and raw values into a typed Deform, packing the recognised
 * ones at the front of out and returning how many there are.
 */
#include "extensions/look/deform_shader.h"

int DeformsOfShader(const ShaderModel& model, Deform out[kMaxDeforms]) {
    int count = 0;
    for (int i = 0; i < model.deformCount && i < kMaxShaderDeforms && count < kMaxDeforms; ++i) {
        const ShaderDeform& in = model.deforms[i];
        Deform d;
        d.wave = in.wave;
        if (in.kind == "wave") {
            d.type = DeformType::kWave;
            // The script gives a divisor: 8 becomes a spread of 0.125, and 0 becomes 100.
            d.spread = DeformSpread(in.values[0]);
        } else if (in.kind == "normal") {
            d.type = DeformType::kNormal;
            // DeformNormals reads only these two fields of the wave.
            d.wave.amplitude = in.values[0];
            d.wave.frequency = in.values[1];
        } else if (in.kind == "bulge") {
            d.type = DeformType::kBulge;
            d.bulgeWidth = in.values[0];
            d.bulgeHeight = in.values[1];
            d.bulgeSpeed = in.values[2];
        } else if (in.kind == "move") {
            d.type = DeformType::kMove;
            for (int k = 0; k < 3; ++k)
                d.move[k] = in.values[k];
        } else if (in.kind == "autosprite") {
            d.type = DeformType::kAutosprite;
        } else if (in.kind == "autosprite2") {
            d.type = DeformType::kAutosprite2;
        } else {
            // Skipped before count advances, so the next known deform takes this slot.
            continue;
        }
        out[count++] = d;
    }
    return count;
}
