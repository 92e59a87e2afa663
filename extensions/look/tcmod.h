// A stage's texture coordinate modifiers, applied in order as the game applies them. All but turb
// are affine in (s, t) and fold into one matrix; turb moves each vertex by its own position.
#pragma once

#include <cstdint>

#include "extensions/look/waveform.h"

// kNone: a modifier the game could not read; the game's loop over the modifiers stops at it.
enum class TcModType : uint8_t { kNone, kScroll, kScale, kRotate, kStretch, kTransform, kTurb, kEntityTranslate };

struct TcMod {
    TcModType type = TcModType::kNone;
    float values[6] =
        {};         // scroll: s, t speeds; scale: s, t; rotate: degrees a second; transform: m00 m01 m10 m11 t0 t1
    Waveform wave;  // stretch and turb
};

// s' = m[0] s + m[2] t + m[4], t' = m[1] s + m[3] t + m[5].
struct TexMatrix {
    float m[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
};

// `second` applied after `first`.
TexMatrix Combine(const TexMatrix& first, const TexMatrix& second);

// The matrix of an affine modifier at a shader time; turb and entityTranslate (the world does not
// move) give the identity.
TexMatrix TcModMatrix(const TcMod& mod, double time);

// Turb at a vertex: the coordinates moved by a sine of the vertex's position and the time.
void ApplyTurb(const TcMod& mod, double time, const float position[3], float st[2]);

// Whether the modifiers fold into one matrix (no turb before the list ends), and that matrix; one
// that is not finite becomes all zeros, every coordinate 0.
bool TcModsAffine(const TcMod* mods, int count);
TexMatrix TcModsMatrix(const TcMod* mods, int count, double time);

// Applies the modifiers in order to one vertex's coordinates. Coordinates that come out not finite
// (a stretch through zero, huge factors) are set to 0.
void ApplyTcMods(const TcMod* mods, int count, double time, const float position[3], float st[2]);
