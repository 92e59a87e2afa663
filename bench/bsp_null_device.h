// A device that does nothing, so a benchmark of Render times the level's own work: the
// visibility rebuild and the walk over the faces, not a device's. It counts the draws.
#pragma once

#include "platform/linux/null_device.h"

class NullDevice : public platform::NullDevice {
public:
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT primitiveCount) override {
        primitives += primitiveCount;
        ++draws;
        return D3D_OK;
    }

    // Runs up over the object's whole life, so a per-frame figure needs dividing: 3000 draws over
    // 10 frames is 300 each.
    unsigned long long draws = 0;
    unsigned long long primitives = 0;
};
