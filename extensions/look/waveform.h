// The game's waveforms: a shape read from a table of 1024 entries per period, scaled and offset.
#pragma once

#include <cstdint>

enum class WaveShape : uint8_t { kSin, kTriangle, kSquare, kSawtooth, kInverseSawtooth, kNoise };

struct Waveform {
    WaveShape shape = WaveShape::kSin;
    float base = 0.0f;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0f;
};

const int kWaveTableSize = 1024;

// Entry `index` (taken modulo the table) of a shape's period; noise has no table and reads 0.
float WaveTableValue(WaveShape shape, int64_t index);

// The table entry for a position in periods, as the game indexes it: the position times the table
// size, truncated, wrapped. A position that is not finite or too large to index reads entry 0.
int WaveTableIndex(double periods);

// base + shape(phase + time * frequency) * amplitude.
float EvaluateWave(const Waveform& wave, double time);
// The same, held within [0, 1], for colours and alphas.
float EvaluateWaveClamped(const Waveform& wave, double time);

// Smooth noise in [-1, 1] over time, the same for every run.
float WaveNoise(double t);
