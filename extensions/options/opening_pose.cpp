#include "extensions/options/opening_pose.h"

#include <cmath>
#include <cstdio>

#include "bsp/bsp_level.h"

namespace {

const float kQuarterTurn = 1.5707964f;

}  // namespace

void SetOpeningPose(Camera& camera) {
    camera.Reset();
    camera.SetPosition(D3DXVECTOR3(50.0f, 60.0f, 60.0f));
    camera.Pitch(kQuarterTurn);
    camera.Yaw(-kQuarterTurn);
}

void SetSpawnPose(Camera& camera, const SpawnPoint& spawn) {
    const double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    SetOpeningPose(camera);
    camera.SetPosition(D3DXVECTOR3(spawn.origin[0], spawn.origin[1], spawn.origin[2] + kSpawnEyeHeight));
    // The opening pose looks along -X, which is a yaw of 180 degrees; a positive turn of the camera about
    // +Z goes the way the level's angles count.
    double turn = std::fmod(static_cast<double>(spawn.yawDegrees) - 180.0, 360.0);
    if (turn != 0.0) camera.Yaw(static_cast<float>(turn * kRadiansPerDegree));
}

bool PoseAtSpawn(Program program, const std::string& shownPath, const BspLevel& level, Camera& camera) {
    SpawnPoint spawn{};
    if (level.entityText == nullptr ||
        !FindSpawnPoint(level.entityText, static_cast<size_t>(level.entityTextBytes), &spawn)) {
        std::fprintf(
            stderr,
            "%s: %s: no spawn point (info_player_deathmatch or info_player_start); starting at the opening pose\n",
            ProgramName(program), shownPath.c_str());
        return false;
    }
    SetSpawnPose(camera, spawn);
    return true;
}
