/*
 * Hashes the integer corners around a point into a table of 256 values and blends the 16 results,
 * eight in space at each of two time steps. The tables are built on first use and only read
 * afterwards, so equal arguments give equal noise.
 */
#include "extensions/look/deform_noise.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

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
        // Yields 0 to 1, both ends included, from the state's upper 24 bits.
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / static_cast<double>(0xFFFFFF);
        };
        for (int i = 0; i < kNoiseSize; ++i) {
            // Each round draws the value first and the permutation second from one sequence;
            // another order would give a different lattice.
            l.values[i] = static_cast<float>(next() * 2.0 - 1.0);
            l.permutation[i] = static_cast<int>(next() * 255.0) & (kNoiseSize - 1);
        }
        return l;
    }();
    return lattice;
}

// The mask wraps negative coordinates too: -1 becomes 255, and the lattice repeats every 256
// cells.
int Permute(int64_t a) { return Lattice().permutation[static_cast<size_t>(a & (kNoiseSize - 1))]; }

double LatticeValue(int64_t x, int64_t y, int64_t z, int64_t t) {
    return Lattice().values[static_cast<size_t>(Permute(x + Permute(y + Permute(z + Permute(t)))))];
}

int64_t Cell(double v, double& fraction) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also lands
    // here.
    if (!(std::fabs(v) < 2147483647.0)) {
        fraction = 0.0;
        return 0;
    }
    // Floor, not truncation, keeps the fraction in range below zero: -1.25 gives cell -2 and
    // fraction 0.75.
    const double whole = std::floor(v);
    fraction = v - whole;
    return static_cast<int64_t>(whole);
}

double Lerp(double a, double b, double f) { return a + (b - a) * f; }

}  // namespace

float DeformNoise(float x, float y, float z, double t) {
    double fx, fy, fz, ft;
    const int64_t ix = Cell(x, fx), iy = Cell(y, fy), iz = Cell(z, fz), it = Cell(t, ft);
    double value[2];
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
