// The rejection remembers each draw's box: a draw whose buffers are rewritten is judged anew.
#include "tests/device/headless_fixture.h"

namespace {

class DrawBoundsTest : public HeadlessTest {
protected:
    // One frame of the quad drawn from the bound buffers, read back.
    void Frame() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
        device->EndScene();
        Read();
    }

    static constexpr D3DCOLOR kClear = 0xFF0000FF;
    static constexpr D3DCOLOR kQuad = 0xFFFFFFFF;
};

// Quad 0 lies beyond the right plane, quad 1 fills the view; the draw names quad 0's vertices. A
// rewrite after the first frame brings the draw into view, which the second frame must show.
TEST_P(DrawBoundsTest, RewrittenBuffersAreJudgedAgain) {
    enum class Rewrite { kVertices, kIndices };
    for (const Rewrite rewrite : {Rewrite::kVertices, Rewrite::kIndices}) {
        SCOPED_TRACE(rewrite == Rewrite::kVertices ? "vertices moved into view" : "indices naming the other quad");
        std::vector<TestVertex> v;
        std::vector<uint32_t> idx;
        AddQuad(v, idx, 1.5f, 1, 2, -1);
        AddQuad(v, idx, -1, 1, 1, -1);
        idx.resize(6);
        SetGeometry(v, idx);
        Frame();
        EXPECT_EQ(Pixel(32, 32), kClear) << "beyond the right plane";

        void* data = nullptr;
        if (rewrite == Rewrite::kVertices) {
            ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, v.data() + 4, 4 * sizeof(TestVertex));
            vb->Unlock();
        } else {
            ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
            for (uint32_t& i : idx)
                i += 4;
            std::memcpy(data, idx.data(), idx.size() * 4);
            ib->Unlock();
        }
        Frame();
        EXPECT_EQ(Pixel(32, 32), kQuad) << "rewritten into view";
    }
}

// The device remembers what it found for each draw under a view; a new view must judge it anew,
// and so must a return to the first.
TEST_P(DrawBoundsTest, ANewViewJudgesTheDrawsAgain) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, 1.5f, 1, 2, -1);  // beyond the right plane
    AddQuad(v, idx, 1.5f, 1, 2, -1);  // not drawn: Frame's vertex range takes two quads
    idx.resize(6);
    SetGeometry(v, idx);
    D3DMATRIX identity{}, moved{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = moved.m[i][i] = 1;
    moved.m[3][0] = -2.5f;  // the quad to x = -1 .. -0.5
    struct Step {
        const D3DMATRIX* world;
        D3DCOLOR expected;
    };
    for (const Step& step : {Step{&identity, kClear}, Step{&identity, kClear}, Step{&moved, kQuad}, Step{&moved, kQuad},
                             Step{&identity, kClear}}) {
        device->SetTransform(D3DTS_WORLD, step.world);
        Frame();
        EXPECT_EQ(Pixel(kWidth / 8, kHeight / 2), step.expected) << (step.world == &moved ? "moved" : "not moved");
    }
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, DrawBoundsTest, EveryDrawPath(), DrawPathTestName);

}  // namespace
