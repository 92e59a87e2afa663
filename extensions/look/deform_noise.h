// The game's 4-D lattice noise, which deformVertexes normal wiggles normals with: values on an
// integer lattice of position and time, interpolated linearly along each axis.
#pragma once

// In [-1, 1]. The game fills its lattice from rand() after seeding it from the clock, so no two of
// its runs agree; ours is filled from a fixed sequence, so every run does. Coordinates that are not
// numbers or past int range read the lattice's cell 0.
float DeformNoise(float x, float y, float z, double t);
