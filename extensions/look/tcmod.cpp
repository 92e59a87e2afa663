/*
 * Turns texture coordinate modifiers into 2x3 matrices and applies them in list order.
 * TcModsMatrix folds a list into one matrix, for use where TcModsAffine says yes; ApplyTcMods
 * walks the list for one vertex and handles turb as well, through ApplyTurb. The loops end at
 * count or at the first kNone, whichever comes first, and must stay alike or the two ways would
 * disagree.
 */
#include "extensions/look/tcmod.h"

#include <cmath>

TexMatrix Combine(const TexMatrix& a, const TexMatrix& b) {
    TexMatrix r;
    // Order counts: scaling by 2 and then scrolling by 0.25 gives 2s + 0.25, the other way round
    // 2s + 0.5.
    r.m[0] = b.m[0] * a.m[0] + b.m[2] * a.m[1];
    r.m[1] = b.m[1] * a.m[0] + b.m[3] * a.m[1];
    r.m[2] = b.m[0] * a.m[2] + b.m[2] * a.m[3];
    r.m[3] = b.m[1] * a.m[2] + b.m[3] * a.m[3];
    r.m[4] = b.m[0] * a.m[4] + b.m[2] * a.m[5] + b.m[4];
    r.m[5] = b.m[1] * a.m[4] + b.m[3] * a.m[5] + b.m[5];
    return r;
}

namespace {

// Only the fraction of a scroll matters; the game keeps it small for precision.
float Fraction(double x) {
    if (!std::isfinite(x)) return 0.0f;
    return static_cast<float>(x - std::floor(x));
}

}  // namespace

TexMatrix TcModMatrix(const TcMod& mod, double time) {
    TexMatrix r;
    float* m = r.m;
    switch (mod.type) {
        case TcModType::kScroll:
            m[4] = Fraction(mod.values[0] * time);
            m[5] = Fraction(mod.values[1] * time);
            break;
        case TcModType::kScale:
            m[0] = mod.values[0];
            m[3] = mod.values[1];
            break;
        case TcModType::kRotate: {
            // The game turns clockwise, through its sine table, about the middle of the texture.
            const double degrees = -double{mod.values[0]} * time;
            // At 90 degrees a second and time 1 the position is -0.25 periods, entry 768: sine -1
            // and cosine 0, so s' = t and t' = 1 - s.
            const int index = WaveTableIndex(degrees / 360.0);
            const float sine = WaveTableValue(WaveShape::kSin, index);
            const float cosine = WaveTableValue(WaveShape::kSin, index + kWaveTableSize / 4);
            m[0] = cosine;
            m[2] = -sine;
            m[4] = 0.5f - 0.5f * cosine + 0.5f * sine;
            m[1] = sine;
            m[3] = cosine;
            m[5] = 0.5f - 0.5f * sine - 0.5f * cosine;
            break;
        }
        case TcModType::kStretch: {
            // A wave at 0 makes p infinite; ApplyTcMods and TcModsMatrix test for that at their
            // end and fall back to zeros.
            const float p = 1.0f / EvaluateWave(mod.wave, time);
            m[0] = p;
            m[3] = p;
            // The offset keeps the middle fixed: with p = 2 it is -0.5, and 0.5 maps to 2 * 0.5 -
            // 0.5 = 0.5.
            m[4] = 0.5f - 0.5f * p;
            m[5] = 0.5f - 0.5f * p;
            break;
        }
        case TcModType::kTransform:
            m[0] = mod.values[0];
            m[1] = mod.values[1];
            m[2] = mod.values[2];
            m[3] = mod.values[3];
            m[4] = mod.values[4];
            m[5] = mod.values[5];
            break;
        case TcModType::kNone:
        case TcModType::kTurb:
        case TcModType::kEntityTranslate: break;
    }
    return r;
}

void ApplyTurb(const TcMod& mod, double time, const float position[3], float st[2]) {
    const double now = mod.wave.phase + time * mod.wave.frequency;
    // This is 1/1024 of a period per unit, so the ripple repeats every 1024 units of x + z for s
    // and of y for t.
    const double scale = 1.0 / 128 * 0.125;
    const float ds = WaveTableValue(WaveShape::kSin, WaveTableIndex((position[0] + position[2]) * scale + now));
    const float dt = WaveTableValue(WaveShape::kSin, WaveTableIndex(position[1] * scale + now));
    st[0] += ds * mod.wave.amplitude;
    st[1] += dt * mod.wave.amplitude;
}

void ApplyTcMods(const TcMod* mods, int count, double time, const float position[3], float st[2]) {
    for (int i = 0; i < count && mods[i].type != TcModType::kNone; ++i) {
        if (mods[i].type == TcModType::kTurb) {
            ApplyTurb(mods[i], time, position, st);
            continue;
        }
        const TexMatrix r = TcModMatrix(mods[i], time);
        // Both old values are kept, since t' needs the s from before this step.
        const float s = st[0];
        const float t = st[1];
        st[0] = r.m[0] * s + r.m[2] * t + r.m[4];
        st[1] = r.m[1] * s + r.m[3] * t + r.m[5];
    }
    if (!std::isfinite(st[0]) || !std::isfinite(st[1])) st[0] = st[1] = 0.0f;
}

bool TcModsAffine(const TcMod* mods, int count) {
    for (int i = 0; i < count && mods[i].type != TcModType::kNone; ++i)
        if (mods[i].type == TcModType::kTurb) return false;
    return true;
}

TexMatrix TcModsMatrix(const TcMod* mods, int count, double time) {
    // Starts as the identity, so an empty list leaves coordinates as they are.
    TexMatrix r;
    for (int i = 0; i < count && mods[i].type != TcModType::kNone; ++i)
        r = Combine(r, TcModMatrix(mods[i], time));
    for (float v : r.m) {
        if (!std::isfinite(v)) {
            for (float& z : r.m)
                z = 0.0f;
            break;
        }
    }
    return r;
}
