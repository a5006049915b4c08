/*
 * Works in two steps, so that a plan can be looked at before anything is touched. Planning only
 * computes: it adds up the imported recordings and picks removable ones from the oldest on until
 * both limits are met. Applying moves the files first and then drops the rows of those that moved,
 * so a refused file keeps its row.
 */
#include "library/space_limit.h"

#include <algorithm>

#include "library/library_files.h"

namespace kestro {

SpacePlan PlanSpace(const std::vector<LibraryRecording>& recordings,
                    const std::set<int64_t>& keptTrips, const SpaceLimit& limit, int64_t nowSec) {
    SpacePlan plan;
    std::vector<const LibraryRecording*> candidates;
    for (const LibraryRecording& r : recordings) {
        if (r.state != RecordingState::Imported) {
            continue;
        }
        // Protected recordings count as used space too, so a plan may remove every candidate and
        // still end above the limit.
        plan.usedBytes += r.sizeBytes;
        const bool protectedOne = r.kept || r.kind == LibraryKind::Event ||
                                  (r.tripId != 0 && keptTrips.contains(r.tripId));
        if (!protectedOne) {
            candidates.push_back(&r);
        }
    }
    // Equal start times are ordered by id, so the same input gives the same plan.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LibraryRecording* a, const LibraryRecording* b) {
                         return a->startSec != b->startSec ? a->startSec < b->startSec
                                                           : a->id < b->id;
                     });
    int64_t used = plan.usedBytes;
    // Without an age limit no start time lies below this value. With 30 days it is now minus
    // 2592000 seconds.
    const int64_t oldestKept =
        limit.maxAgeDays > 0 ? nowSec - static_cast<int64_t>(limit.maxAgeDays) * 86400 : INT64_MIN;
    for (const LibraryRecording* r : candidates) {
        const bool tooOld = r->startSec < oldestKept;
        // With a limit of 80 and 100 used, candidates of 15, 10 and 5 bring it to 85, then 75; the
        // third stays.
        const bool overSize = limit.maxBytes > 0 && used > limit.maxBytes;
        if (!tooOld && !overSize) {
            // Candidates are oldest first: none after this one is older, but the size may
            // still be over for them only if it is over now, which it is not.
            break;
        }
        plan.remove.push_back(*r);
        used -= r->sizeBytes;
    }
    plan.usedAfterBytes = used;
    return plan;
}

SpaceApplyResult ApplySpacePlan(const SpacePlan& plan, const std::string& libraryFolder,
                                LibraryIndex& index, const FileMover& mover) {
    SpaceApplyResult result;
    std::vector<int64_t> movedIds;
    std::set<std::string> days;
    for (const LibraryRecording& r : plan.remove) {
        int error = 0;
        // Without a mover every file is listed as failed, with error 0.
        if (mover && mover(libraryFolder + "/" + r.relativePath, error)) {
            movedIds.push_back(r.id);
            days.insert(DayFolderOfPath(r.relativePath));
        } else {
            result.failedPaths.push_back(r.relativePath);
            result.failedErrors.push_back(error);
        }
    }
    if (!movedIds.empty()) {
        // All rows go in one call, and the moved count stays 0 if it fails, even though the files
        // are already away.
        result.indexFailed = !index.RemoveRecordings(movedIds);
        if (!result.indexFailed) {
            result.moved = static_cast<int>(movedIds.size());
        }
        for (const std::string& day : days) {
            WriteDayManifest(libraryFolder, day, index);
        }
        result.indexFailed = !index.RegroupTrips() || result.indexFailed;
    }
    return result;
}

}  // namespace kestro
