/*
 * Evaluates periodic waves from tables, and noise from hashed lattice points. EvaluateWave turns
 * the time into a position in periods, WaveTableIndex turns that into an entry and WaveTableValue
 * reads it; noise skips the tables and goes through WaveNoise. The tables are filled once, on
 * first use, and only read after that. The index masks rely on kWaveTableSize being a power of
 * two.
 */
#include "extensions/look/waveform.h"

#include <cmath>

namespace {

const double kTwoPi = 6.283185307179586;

struct WaveTables {
    float sine[kWaveTableSize];
    float triangle[kWaveTableSize];
    float square[kWaveTableSize];
    float sawtooth[kWaveTableSize];
    float inverseSawtooth[kWaveTableSize];

    WaveTables() {
        const int quarter = kWaveTableSize / 4;
        const int half = kWaveTableSize / 2;
        for (int i = 0; i < kWaveTableSize; ++i) {
            sine[i] = static_cast<float>(std::sin(i * kTwoPi / kWaveTableSize));
            square[i] = i < half ? 1.0f : -1.0f;
            sawtooth[i] = static_cast<float>(i) / kWaveTableSize;
            inverseSawtooth[i] = 1.0f - sawtooth[i];
            // Up over the first quarter, down through zero to -1 and back over the rest.
            if (i < half) {
                // Relies on the entries before it being filled: entry 256 is 1 - entry 0 = 1,
                // entry 384 is 1 - entry 128 = 0.5, and below, entry 768 is minus entry 256 = -1.
                triangle[i] = i < quarter ? static_cast<float>(i) / quarter : 1.0f - triangle[i - quarter];
            } else {
                triangle[i] = -triangle[i - half];
            }
        }
    }
};

const WaveTables& Tables() {
    static const WaveTables tables;
    return tables;
}

// A hash of a lattice point: the noise is the same on every run and every machine.
float LatticeValue(int64_t n) {
    uint64_t x = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // The top 24 bits over 2^23 give 0 to just under 2, so the result runs from -1 to just under
    // 1.
    return static_cast<float>(static_cast<double>(x >> 40) / double(1ull << 23) - 1.0);
}

}  // namespace

float WaveTableValue(WaveShape shape, int64_t index) {
    // The mask wraps negative indices too: -1 reads entry 1023.
    const int i = static_cast<int>(index & (kWaveTableSize - 1));
    const WaveTables& t = Tables();
    switch (shape) {
        case WaveShape::kSin: return t.sine[i];
        case WaveShape::kTriangle: return t.triangle[i];
        case WaveShape::kSquare: return t.square[i];
        case WaveShape::kSawtooth: return t.sawtooth[i];
        case WaveShape::kInverseSawtooth: return t.inverseSawtooth[i];
        case WaveShape::kNoise: return 0.0f;
    }
    return 0.0f;
}

int WaveTableIndex(double periods) {
    const double scaled = periods * kWaveTableSize;
    // Past 2^62 a double has no fractional steps left and the cast would overflow.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 4.0e18) return 0;
    // 1.5 periods scale to 1536 and wrap to 512; -0.25 scales to -256 and wraps to 768.
    return static_cast<int>(static_cast<int64_t>(scaled) & (kWaveTableSize - 1));
}

float WaveNoise(double t) {
    if (!std::isfinite(t) || std::fabs(t) > 1.0e15) return 0.0f;
    const double cell = std::floor(t);
    const double f = t - cell;
    // The slope is 0 at both ends of a cell, so neighbouring cells join without a kink.
    const double smooth = f * f * (3.0 - 2.0 * f);
    const int64_t n = static_cast<int64_t>(cell);
    const float a = LatticeValue(n);
    const float b = LatticeValue(n + 1);
    return static_cast<float>(a + (b - a) * smooth);
}

float EvaluateWave(const Waveform& wave, double time) {
    if (wave.shape == WaveShape::kNoise) {
        // Noise multiplies the phase by the frequency too: phase 0.5, frequency 2 and time 1 give
        // 3, where the table shapes get 2.5.
        return wave.base + WaveNoise((time + wave.phase) * wave.frequency) * wave.amplitude;
    }
    const int index = WaveTableIndex(wave.phase + time * wave.frequency);
    return wave.base + WaveTableValue(wave.shape, index) * wave.amplitude;
}

float EvaluateWaveClamped(const Waveform& wave, double time) {
    const float value = EvaluateWave(wave, time);
    if (!(value > 0.0f)) return 0.0f;  // NaN too
    return value < 1.0f ? value : 1.0f;
}
