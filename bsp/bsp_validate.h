// The one pass over a level's records that decides whether it is refused.
#pragma once

#include "bsp/bsp_refusal.h"

class BspLevel;

// Every index the viewer follows from the records it has read lies inside the array it names, and
// the node tree cannot loop (each child node comes after its parent). False with the first problem
// found otherwise.
bool ValidateLevelRecords(const BspLevel& level, BspProblem* problem);
