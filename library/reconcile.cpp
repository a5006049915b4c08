/*
 * Compares the index with the files on disk and writes the differences back to the index.
 * Abandoned claims are settled first, so that the rows read afterwards already include the
 * recordings completed there. Rows are then split into those found at their path and those lost,
 * and each file at an unknown path is hashed and matched against the lost rows, then the present
 * ones, and indexed as new if neither fits. Lost rows that no file claimed end up missing. Day
 * lists and trips come last, once the rows they depend on are settled.
 */
#include "library/reconcile.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>

#include "library/import.h"
#include "library/library_files.h"
#include "library/sha256.h"

namespace kestro {

namespace {

// The SHA-256 of a file's first MiB (what the fast skip of an import compares).
std::string HeadHashOf(const std::string& path) {
    // A file that cannot be opened gives an empty hash, not an error.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return {};
    }
    std::vector<char> head(kHeadHashBytes);
    const size_t n = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    // Only the bytes actually read are hashed, so a file shorter than the head size is hashed
    // whole.
    return Sha256::Of(head.data(), n);
}

}  // namespace

ReconcileResult ReconcileLibrary(const std::string& libraryFolder, LibraryIndex& index,
                                 std::stop_token stop, const JobProgress& progress) {
    ReconcileResult result;
    const JobProgress quiet = [](double, double) {};
    ProgressMeter meter(progress ? progress : quiet);
    std::set<std::string> touchedDays;
    const ClaimOwner owner = ThisProcessClaimOwner();
    // Passes the outcome through and remembers a failure for good: one failed write marks the run,
    // while the remaining files are still handled.
    const auto written = [&](bool ok) {
        result.indexFailed = result.indexFailed || !ok;
        return ok;
    };

    // Claims of importers that are gone.
    std::set<std::string> livePendingPaths;
    for (LibraryRecording& pending : index.PendingRecordings()) {
        const LibraryRecording claimed = pending;
        // Taking the claim over tells whether its importer still runs.
        const ClaimResult claim = index.ClaimContent(claimed, owner, kClaimStaleSec);
        if (claim.outcome != ClaimOutcome::Claimed) {
            // Kept as a known path, so the file loop below neither hashes nor indexes a file whose
            // claim could not be taken over.
            livePendingPaths.insert(pending.relativePath);
            continue;
        }
        const std::string path = libraryFolder + "/" + pending.relativePath;
        struct stat info {};
        // The cheap checks come first: the whole file is read for its hash only when it exists
        // with the claimed size.
        const bool named = !pending.relativePath.empty() && stat(path.c_str(), &info) == 0 &&
                           info.st_size == pending.sizeBytes &&
                           HashFileFromDisk(path, stop).sha256 == pending.sha256;
        if (named) {
            FillRecordingFacts(pending, path);
            if (written(index.MarkImported(pending))) {
                ++result.completed;
                touchedDays.insert(DayFolderOfPath(pending.relativePath));
            }
        } else {
            written(index.DropClaim(pending.id));
        }
    }

    const std::vector<FoundRecording> files = FindRecordingFiles(libraryFolder, stop);
    std::map<std::string, const FoundRecording*> onDisk;
    for (const FoundRecording& f : files) {
        onDisk[f.relativePath] = &f;
    }
    const std::vector<LibraryRecording> rows = index.AllRecordings();
    std::set<std::string> knownPaths = livePendingPaths;
    std::map<std::string, const LibraryRecording*> lostByHash;  // imported rows not at their path
    std::map<std::string, const LibraryRecording*> presentByHash;
    for (const LibraryRecording& r : rows) {
        // A row marked missing goes to the lost ones even if its file is back at the old path.
        // That file is then hashed and has to prove its content before the row counts as imported
        // again.
        if (r.state == RecordingState::Imported && onDisk.contains(r.relativePath)) {
            knownPaths.insert(r.relativePath);
            presentByHash[r.sha256] = &r;
        } else {
            lostByHash[r.sha256] = &r;  // imported but gone, or missing before
        }
    }

    size_t looked = 0;
    for (const FoundRecording& f : files) {
        // Reported before each file is handled: four files give 0, 0.25, 0.5 and 0.75, and the end
        // is left to Done.
        meter.Report(files.empty() ? 1.0 : static_cast<double>(looked++) / files.size());
        if (stop.stop_requested()) {
            result.cancelled = true;
            return result;
        }
        // Known files are recognised by path alone, without reading them, so the cost of a run
        // follows the number of new or moved files.
        if (knownPaths.contains(f.relativePath)) {
            continue;
        }
        const FileHash hash = HashFileFromDisk(f.path, stop);
        if (hash.error != 0) {
            continue;  // unreadable now: looked at again next time
        }
        if (const auto lost = lostByHash.find(hash.sha256); lost != lostByHash.end()) {
            const LibraryRecording& row = *lost->second;
            if (written(index.SetLocation(row.id, f.relativePath, RecordingState::Imported))) {
                // A missing row whose file is back at its path counts as found only. An imported
                // row at a new path counts as moved only, and a missing row that turns up
                // elsewhere counts as both.
                if (row.relativePath == f.relativePath) {
                    ++result.found;
                } else {
                    if (row.state == RecordingState::Missing) {
                        ++result.found;
                    }
                    ++result.moved;
                    result.movedPaths.push_back(f.relativePath);
                }
                // Both folders' lists change: the old one loses the file and the new one gains it.
                touchedDays.insert(DayFolderOfPath(row.relativePath));
                touchedDays.insert(DayFolderOfPath(f.relativePath));
            }
            // Taken out even when the write failed, so that a row whose file was seen is not
            // reported missing at the end.
            lostByHash.erase(lost);
            continue;
        }
        if (presentByHash.contains(hash.sha256)) {
            ++result.duplicates;
            continue;
        }
        LibraryRecording rec;
        rec.relativePath = f.relativePath;
        rec.sha256 = hash.sha256;
        rec.sizeBytes = hash.bytes;
        rec.kind = KindOfRecording(f.relativePath);
        rec.startSec = StartSecOfRecording(f.name, f.modifiedUnixSec);
        rec.endSec = rec.startSec;
        rec.originalName = f.name;
        rec.headSha256 = HeadHashOf(f.path);
        const ClaimResult claim = index.ClaimContent(rec, owner, kClaimStaleSec);
        if (claim.outcome != ClaimOutcome::Claimed) {
            // Only the Failed outcome counts as an index failure; any other refusal just leaves
            // the file unindexed.
            written(claim.outcome != ClaimOutcome::Failed);
            continue;
        }
        rec.id = claim.id;
        FillRecordingFacts(rec, f.path);
        if (written(index.MarkImported(rec))) {
            ++result.added;
            result.addedPaths.push_back(f.relativePath);
            // Only the key's presence is ever asked for, so no row is needed. Of two identical new
            // files, the first is added and the second counts as a duplicate.
            presentByHash[rec.sha256] = nullptr;
            touchedDays.insert(DayFolderOfPath(f.relativePath));
        }
    }

    for (const auto& [sha, row] : lostByHash) {
        // Rows already marked missing need no write and leave their day list alone, but are still
        // counted and listed below.
        if (row->state != RecordingState::Missing &&
            written(index.SetLocation(row->id, row->relativePath, RecordingState::Missing))) {
            touchedDays.insert(DayFolderOfPath(row->relativePath));
        }
        ++result.missing;
        result.missingPaths.push_back(row->relativePath);
    }
    // The set gives one rewrite per day, however many of its files changed.
    for (const std::string& day : touchedDays) {
        if (!day.empty()) {
            WriteDayManifest(libraryFolder, day, index);
        }
    }
    if (!touchedDays.empty()) {
        written(index.RegroupTrips());
    }
    meter.Done();
    return result;
}

}  // namespace kestro
