// The game's waveforms: five shapes read from 1024-entry tables, and its lattice noise, driven by the
// shader clock in seconds.
#pragma once

#include <cstdint>

enum class WaveFunc { kSin, kTriangle, kSquare, kSawtooth, kInverseSawtooth, kNoise };

struct Waveform {
    WaveFunc func = WaveFunc::kSin;
    float base = 0.0f;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0f;
};

const int kWaveTableSize = 1024;

// The entry the game reads for a position in cycles: the integer part of cycles x 1024, wrapped to the
// table as two's complement does. Positions that are not numbers or infinite read entry 0.
int WaveTableIndex(double cycles);

// An entry of a shape's table, as the game fills it (sin over 1023 steps, so its last entry is sin 2 pi;
// square +1 for the first half; sawtooth i / 1024). Noise has no table: 0.
float WaveTableEntry(WaveFunc func, int index);

// base + table[phase + time x frequency] x amplitude, for the table shapes; noise as the game's
// rgbGen computes it: base + noise(0, 0, 0, (time + phase) x frequency) x amplitude. A result that is
// not a number is 0, so a bad script moves nothing.
float EvaluateWave(const Waveform& wave, double time);

// The same with a phase of its own added (deformVertexes wave spreads its phase over the vertices).
float EvaluateWaveWithPhase(const Waveform& wave, double time, double phase);

// The game's smooth 4-D lattice noise in [-1, 1]: values on the integer lattice, interpolated linearly
// in each axis. The game fills its lattice from an unseeded-by-us rand() that it seeds from the clock,
// so no two of its runs agree; ours is filled from a fixed sequence, so every run does.
float LatticeNoise(float x, float y, float z, double t);
