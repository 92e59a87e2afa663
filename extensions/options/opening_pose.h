// The pose every level opens in: position (50, 60, 60), turned a quarter up and a quarter left, so the
// camera looks along -X with +Z up.
#pragma once

#include <string>

#include "extensions/options/command_line.h"
#include "extensions/gamedata/entity_lump.h"
#include "camera/camera.h"

void SetOpeningPose(Camera& camera);

// The pose of a player standing at the spawn point: eye height above its origin, looking level along its
// yaw. Made from the opening pose by the camera's own turns, so the axes stay orthonormal.
void SetSpawnPose(Camera& camera, const SpawnPoint& spawn);

class BspLevel;

// --spawn: the camera at the first spawn point of the entity text the level kept at load
// (extensions.entities). Without one, the camera is left as it is and one line on stderr says the
// opening pose is kept; shownPath is the level as the user named it.
bool PoseAtSpawn(Program program, const std::string& shownPath, const BspLevel& level, Camera& camera);
