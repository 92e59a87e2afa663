// What the renderer and frame tests share: a recording Direct3D behind Direct3DCreate9 whose
// devices a test can reach (and rig) the moment they are made.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/d3d9_factory.h"
#include "platform/linux/recording_device.h"
#include "tests/support/hooked_direct3d.h"

namespace rendertest {

// Any non-null handle: the recording Direct3D only notes that one was given.
inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDirect3DFactory([this] { return static_cast<IDirect3D9*>(&direct3d); });
    }
    void TearDown() override { platform::SetDirect3DFactory({}); }

    platform::RecordingDevice& Device() { return *direct3d.lastDevice; }

    // The calls from the first one that starts with prefix, to the end.
    std::vector<std::string> CallsFrom(const std::string& prefix) {
        const std::vector<std::string>& calls = Device().calls;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(prefix, 0) == 0) {
                return std::vector<std::string>(calls.begin() + static_cast<long>(i), calls.end());
            }
        }
        return {};
    }

    int CountCalls(const std::string& prefix) {
        int count = 0;
        for (const std::string& call : Device().calls) {
            count += call.rfind(prefix, 0) == 0;
        }
        return count;
    }

    HookedDirect3D direct3d;
};

}  // namespace rendertest
