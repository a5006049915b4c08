// The library's space limit: an optional most bytes or most days kept (stored in the index,
// LibraryIndex::GetSpaceLimit). PlanSpace lists what the limit would remove, oldest first:
// only recordings that are neither kept (themselves or through a kept trip) nor events.
// ApplySpacePlan hands each file of a plan to a mover (the window's: the desktop trash) and
// removes the rows of the files it moved, and only those.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "library/library_index.h"

namespace kestro {

struct SpacePlan {
    std::vector<LibraryRecording> remove;  // oldest first
    int64_t usedBytes = 0;                 // the imported recordings' bytes now
    int64_t usedAfterBytes = 0;            // after the plan
};

// Pure: `recordings` as AllRecordings gives them, `keptTrips` the ids of kept trips, `nowSec`
// civil seconds of now (CivilSecOfUnix).
SpacePlan PlanSpace(const std::vector<LibraryRecording>& recordings,
                    const std::set<int64_t>& keptTrips, const SpaceLimit& limit, int64_t nowSec);

// Moves one file away; false with errno in `error` when it could not.
using FileMover = std::function<bool(const std::string& absolutePath, int& error)>;

struct SpaceApplyResult {
    int moved = 0;
    std::vector<std::string> failedPaths;  // relative paths the mover refused
    std::vector<int> failedErrors;         // their errno, in the same order
    bool indexFailed = false;
};
SpaceApplyResult ApplySpacePlan(const SpacePlan& plan, const std::string& libraryFolder,
                                LibraryIndex& index, const FileMover& mover);

}  // namespace kestro
