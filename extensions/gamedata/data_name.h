// The one confinement check for names that come from the data (texture names in a level, images
// named by shader scripts, archive members): such a name stays inside the data folder.
#pragma once

// False for an empty name, an absolute one (a leading '/' or '\', or a drive letter) and one with a
// ".." component; '/' and '\' both separate components.
bool IsNameInsideData(const char* name);
