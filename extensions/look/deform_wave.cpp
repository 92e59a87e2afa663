/*
 * Evaluates periodic shapes and a smooth noise as pure functions of their arguments. EvaluateWave
 * passes through EvaluateWaveWithPhase, which either turns a position in cycles into a table index
 * and reads the shape there, or samples LatticeNoise. The shape tables and the lattice are
 * function-local statics, built on first use and only read afterwards, so no setup call is needed
 * and equal inputs repeat from run to run.
 */
#include "extensions/look/deform_wave.h"

#include <array>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

struct WaveTables {
    std::array<float, kWaveTableSize> sine, triangle, square, sawtooth, inverseSawtooth;
};

const WaveTables& Tables() {
    static const WaveTables tables = [] {
        WaveTables t{};
        const int n = kWaveTableSize;
        // Ascending order matters, because the triangle's later quarters read entries filled
        // earlier in this loop: triangle[128] is 0.5, triangle[384] is 1 - triangle[128] = 0.5,
        // and triangle[768] is -triangle[256] = -1.
        for (int i = 0; i < n; ++i) {
            // The game's steps are 360 / 1023 degrees, in float.
            const float degrees = static_cast<float>(i) * 360.0f / static_cast<float>(n - 1);
            t.sine[i] = static_cast<float>(std::sin(degrees * (kPi / 180.0)));
            t.square[i] = i < n / 2 ? 1.0f : -1.0f;
            t.sawtooth[i] = static_cast<float>(i) / n;
            t.inverseSawtooth[i] = 1.0f - t.sawtooth[i];
            if (i < n / 2) {
                t.triangle[i] = i < n / 4 ? static_cast<float>(i) / (n / 4) : 1.0f - t.triangle[i - n / 4];
            } else {
                t.triangle[i] = -t.triangle[i - n / 2];
            }
        }
        return t;
    }();
    return tables;
}

const int kNoiseSize = 256;

struct NoiseLattice {
    std::array<float, kNoiseSize> values;
    std::array<int, kNoiseSize> permutation;
};

const NoiseLattice& Lattice() {
    static const NoiseLattice lattice = [] {
        NoiseLattice l{};
        // A fixed linear congruential sequence in place of the game's clock-seeded rand().
        uint32_t state = 0x2545F491u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / static_cast<double>(0xFFFFFF);
        };
        for (int i = 0; i < kNoiseSize; ++i) {
            // Values and permutation entries are drawn alternately from one sequence, so splitting
            // or reordering these two lines changes the noise everywhere. Permutation entries may
            // repeat; the lookups only need them within 0 to 255.
            l.values[i] = static_cast<float>(next() * 2.0 - 1.0);
            l.permutation[i] = static_cast<int>(next() * 255.0) & (kNoiseSize - 1);
        }
        return l;
    }();
    return lattice;
}

// The mask also wraps negative cells, so -1 reads entry 255. The result is itself a valid index
// into either array.
int Permute(int64_t a) { return Lattice().permutation[static_cast<size_t>(a & (kNoiseSize - 1))]; }

float LatticeValue(int64_t x, int64_t y, int64_t z, int64_t t) {
    return Lattice().values[static_cast<size_t>(Permute(x + Permute(y + Permute(z + Permute(t)))))];
}

// The lattice cell of a coordinate and the fraction into it; coordinates beyond int range or not
// numbers land in cell 0, as no lattice is that large.
int64_t Cell(double v, double& fraction) {
    if (!(std::fabs(v) < 2147483647.0)) {
        fraction = 0.0;
        return 0;
    }
    // Rounding down rather than towards zero keeps the noise continuous across 0: -1.25 lies in
    // cell -2 with fraction 0.75.
    const double whole = std::floor(v);
    fraction = v - whole;
    return static_cast<int64_t>(whole);
}

double Lerp(double a, double b, double f) { return a + (b - a) * f; }

}  // namespace

int WaveTableIndex(double cycles) {
    // 1.25 cycles give position 1280 and entry 256; -0.25 cycles give -256, which the mask turns
    // into entry 768.
    const double position = cycles * kWaveTableSize;
    if (!std::isfinite(position)) return 0;
    // fmod keeps the integer part's residue exact where a cast to int64 would overflow.
    return static_cast<int>(static_cast<int64_t>(std::fmod(position, double{kWaveTableSize})) & (kWaveTableSize - 1));
}

float WaveTableEntry(WaveFunc func, int index) {
    const WaveTables& t = Tables();
    const size_t i = static_cast<size_t>(index & (kWaveTableSize - 1));
    switch (func) {
        case WaveFunc::kSin: return t.sine[i];
        case WaveFunc::kTriangle: return t.triangle[i];
        case WaveFunc::kSquare: return t.square[i];
        case WaveFunc::kSawtooth: return t.sawtooth[i];
        case WaveFunc::kInverseSawtooth: return t.inverseSawtooth[i];
        case WaveFunc::kNoise: return 0.0f;
    }
    return 0.0f;
}

float EvaluateWaveWithPhase(const Waveform& wave, double time, double phase) {
    double value;
    if (wave.func == WaveFunc::kNoise) {
        // For noise the frequency scales the phases as well as the time; in the table branch the
        // phases are already in cycles and are added unscaled.
        value = wave.base + LatticeNoise(0, 0, 0, (time + wave.phase + phase) * wave.frequency) * wave.amplitude;
    } else {
        const int index = WaveTableIndex(wave.phase + phase + time * wave.frequency);
        value = wave.base + double{WaveTableEntry(wave.func, index)} * wave.amplitude;
    }
    const float result = static_cast<float>(value);
    return std::isnan(result) ? 0.0f : result;
}

float EvaluateWave(const Waveform& wave, double time) { return EvaluateWaveWithPhase(wave, time, 0.0); }

float LatticeNoise(float x, float y, float z, double t) {
    double fx, fy, fz, ft;
    const int64_t ix = Cell(x, fx), iy = Cell(y, fy), iz = Cell(z, fz), it = Cell(t, ft);
    double value[2];
    // Two time slices, each blended from eight cell corners along x, then y, then z, and finally
    // with each other by ft. At whole coordinates the fractions are 0 and the stored lattice value
    // comes back.
    for (int i = 0; i < 2; ++i) {
        const double front =
            Lerp(Lerp(LatticeValue(ix, iy, iz, it + i), LatticeValue(ix + 1, iy, iz, it + i), fx),
                 Lerp(LatticeValue(ix, iy + 1, iz, it + i), LatticeValue(ix + 1, iy + 1, iz, it + i), fx), fy);
        const double back =
            Lerp(Lerp(LatticeValue(ix, iy, iz + 1, it + i), LatticeValue(ix + 1, iy, iz + 1, it + i), fx),
                 Lerp(LatticeValue(ix, iy + 1, iz + 1, it + i), LatticeValue(ix + 1, iy + 1, iz + 1, it + i), fx), fy);
        value[i] = Lerp(front, back, fz);
    }
    return static_cast<float>(Lerp(value[0], value[1], ft));
}
