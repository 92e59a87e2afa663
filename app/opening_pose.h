// The pose every level opens in: position (50, 60, 60), turned a quarter up and a quarter left, so the
// camera looks along -X with +Z up.
#pragma once

#include "camera/camera.h"

void SetOpeningPose(Camera& camera);
