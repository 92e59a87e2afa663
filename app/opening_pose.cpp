/*
 * Puts the camera into one fixed starting pose; OpenLevel follows it with UpdateViewTransform.
 */
#include "app/opening_pose.h"

namespace {

const float kQuarterTurn = 1.5707964f;

}  // namespace

void SetOpeningPose(Camera& camera) {
    camera.Reset();
    camera.SetPosition(D3DXVECTOR3(50.0f, 60.0f, 60.0f));
    camera.Pitch(kQuarterTurn);
    camera.Yaw(-kQuarterTurn);
}
