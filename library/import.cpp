/*
 * Copies recordings from a source folder into day folders of a library and records them in an
 * index. ImportRecordings lists the files and hands them one at a time to ImportOne, which tests
 * the head hash, copies, reads the copy back, claims the content and names the file; Complete then
 * marks the row. The steps share an ImportContext with the index, the progress counts and the
 * cancelled flag. The order matters: a claim follows a matching read-back, and a final name
 * follows the claim. ImportJob::Start runs the same path on a background job's thread.
 */
#include "library/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <utility>

#include "library/library_files.h"
#include "library/sha256.h"
#include "platform/atomic_file.h"

namespace kestro {

namespace {

// The buffer of this size also takes the head of the file, so it must not be smaller than
// kHeadHashBytes. A stop request is looked at once per block, so a larger block makes cancelling
// slower.
constexpr size_t kCopyBlockBytes = 4 << 20;
constexpr auto kProgressPeriod = std::chrono::milliseconds(250);

int64_t NowUnixSec() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Creates `path` and its parents. 0 or errno.
int MakeFolders(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    const size_t slash = path.rfind('/');
    // Parents come first, as mkdir makes one level. With "/v" present and "/v/2024/05" asked for,
    // the inner call makes "/v/2024" before this one makes "05". A slash at position 0 is the
    // root, which needs no making.
    if (slash != std::string::npos && slash > 0) {
        if (const int error = MakeFolders(path.substr(0, slash))) {
            return error;
        }
    }
    // Another importer may make the folder between the stat and this call, so EEXIST counts as
    // success.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

// The source read-only; without updating its access time where the system allows it (the
// owner of the file, or root), so the card is not even touched that way.
int OpenSource(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    return fd;
}

// Closes the source on each way out of ImportOne. The result is built before the destructor runs,
// so close cannot disturb an errno already stored in it.
struct FileCloser {
    int fd = -1;
    ~FileCloser() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// write may take fewer bytes than asked, so the loop moves on by what was taken: of 100 bytes with
// 60 written, the next call gets the last 40. `error` is set on failure alone.
bool WriteAll(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// "NAME.EXT" for the first try, then "NAME_2.EXT", "NAME_3.EXT", ...: the date, time and
// type letter at the front of the name stay where the catalogue and the trips read them.
std::string CandidateName(const std::string& name, int attempt) {
    if (attempt <= 1) {
        return name;
    }
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return stem + "_" + std::to_string(attempt) + ext;
}

// Reports progress at most every kProgressPeriod (and always when asked to).
class ProgressReporter {
  public:
    // Keeps a reference to the sink, which must outlive the reporter. The clock starts here, so
    // read-backs and index work count in the elapsed time as well as copying.
    ProgressReporter(const ImportProgressSink& sink, int filesTotal, int64_t bytesTotal)
        : m_sink(sink), m_start(std::chrono::steady_clock::now()) {
        m_state.filesTotal = filesTotal;
        m_state.bytesTotal = bytesTotal;
    }
    void Begin(const std::string& name) { m_state.currentName = name; }
    // `copied`: bytes read from the source in this run (the speed); `done`: of the whole.
    void Bytes(int64_t copied, int64_t done, bool force) {
        m_copied = copied;
        m_state.bytesDone = done;
        const auto now = std::chrono::steady_clock::now();
        if (!m_sink || (!force && now - m_last < kProgressPeriod)) {
            return;
        }
        m_last = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        // The first half second gives no speed, as so short a sample says little. After that, 200
        // MB copied in 4 s is 50 MB/s, and 300 MB still to do gives 6 s left. With no speed the
        // time left is -1, which also avoids a division by zero.
        m_state.bytesPerSecond = seconds > 0.5 ? static_cast<double>(m_copied) / seconds : 0;
        m_state.secondsLeft = m_state.bytesPerSecond > 0
                                  ? static_cast<double>(m_state.bytesTotal - m_state.bytesDone) /
                                        m_state.bytesPerSecond
                                  : -1;
        m_sink(m_state);
    }
    void FileDone(int64_t copied, int64_t done) {
        // Counted before the forced report, so that report includes this file.
        ++m_state.filesDone;
        Bytes(copied, done, true);
    }

  private:
    const ImportProgressSink& m_sink;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last{};
    ImportProgress m_state;
    int64_t m_copied = 0;
};

// Lives for one ImportRecordings call and refers to that caller's objects. ImportOne sets
// `cancelled` because its result type has no such outcome; once it is set, the returned result is
// dropped, neither listed nor counted.
struct ImportContext {
    const ImportRequest& request;
    LibraryIndex& index;
    std::stop_token stop;
    const ImportSeams& seams;
    ClaimOwner owner;
    ProgressReporter& progress;
    int64_t copiedBytes = 0;  // read from the source in this run
    int64_t doneBytes = 0;    // of files done, plus the current file's bytes read
    int fullHashes = 0;
    bool cancelled = false;
};

ImportFileResult Failed(ImportFileResult r, ImportFailure failure, int error = 0) {
    r.outcome = ImportOutcome::Failed;
    r.failure = failure;
    r.error = error;
    return r;
}

ImportFileResult Skipped(ImportFileResult r, SkipReason reason, std::string relativePath = {}) {
    r.outcome = ImportOutcome::Skipped;
    r.skip = reason;
    r.relativePath = std::move(relativePath);
    return r;
}

// True when the library's file at `relative` holds the content `sha256` (read from the
// disk).
bool LibraryFileHolds(const std::string& libraryFolder, const std::string& relative,
                      int64_t sizeBytes, const std::string& sha256) {
    // lstat keeps a symbolic link from passing as a stored file, and the size test spares reading
    // a whole file that cannot match. An empty path would name the library folder itself.
    struct stat info {};
    const std::string path = libraryFolder + "/" + relative;
    if (relative.empty() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != sizeBytes) {
        return false;
    }
    const FileHash hash = HashFileFromDisk(path);
    return hash.error == 0 && hash.sha256 == sha256;
}

// Marks a named (or adopted) file imported with what it holds, and rewrites its day list.
ImportFileResult Complete(ImportContext& ctx, ImportFileResult r, LibraryRecording rec) {
    const std::string& library = ctx.request.libraryFolder;
    // Read from the library's copy (its pages are in memory again after the read-back).
    FillRecordingFacts(rec, library + "/" + rec.relativePath);
    if (!ctx.index.MarkImported(rec)) {
        // The file has its name but the row stays pending: the next import or a reconcile
        // finds the file at the claim's path and completes it.
        return Failed(std::move(r), ImportFailure::Index);
    }
    // The list is built from the index, so it follows MarkImported; earlier, this file could be
    // left out. The day comes from the final path, because an adopted file keeps the path of an
    // earlier claim. The returned error is not used: the file counts as imported either way.
    WriteDayManifest(library, DayFolderOfPath(rec.relativePath), ctx.index);
    r.outcome = ImportOutcome::Imported;
    r.relativePath = rec.relativePath;
    return r;
}

ImportFileResult ImportOne(ImportContext& ctx, const FoundRecording& found) {
    ImportFileResult r;
    r.sourcePath = found.path;
    const std::string& library = ctx.request.libraryFolder;
    FileCloser source{OpenSource(found.path)};
    if (source.fd < 0) {
        return Failed(std::move(r), ImportFailure::ReadSource, errno);
    }
    struct stat before {};
    if (fstat(source.fd, &before) != 0) {
        return Failed(std::move(r), ImportFailure::ReadSource, errno);
    }
    // The size comes from the open file rather than the folder scan, and the later size checks
    // compare with it.
    const int64_t size = before.st_size;
    const int64_t doneBefore = ctx.doneBytes;

    // The first MiB: the fast test for a file imported from this card before.
    std::vector<char> buffer(kCopyBlockBytes);
    ssize_t headBytes = 0;
    // pread leaves the file position at 0, so the copy loop below starts again from the first
    // byte. A file shorter than the head ends this loop early, and its hash covers what it has.
    while (headBytes < static_cast<ssize_t>(kHeadHashBytes)) {
        const ssize_t n =
            pread(source.fd, buffer.data() + headBytes, kHeadHashBytes - headBytes, headBytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Failed(std::move(r), ImportFailure::ReadSource, errno);
        }
        if (n == 0) {
            break;
        }
        headBytes += n;
    }
    const std::string headSha = Sha256::Of(buffer.data(), static_cast<size_t>(headBytes));
    // An empty card id cannot stand for one card, so the test is left out and the content claim
    // below finds duplicates instead.
    if (!ctx.request.cardId.empty() &&
        ctx.index.HasCardFile(ctx.request.cardId, found.name, size, headSha)) {
        ctx.doneBytes = doneBefore + size;
        return Skipped(std::move(r), SkipReason::KnownFromCard);
    }

    const int64_t startSec = StartSecOfRecording(found.name, found.modifiedUnixSec);
    const std::string day = DayFolderOf(startSec);
    if (const int error = MakeFolders(library + "/" + day)) {
        return Failed(std::move(r), ImportFailure::WriteCopy, error);
    }

    // Copy and hash in one pass.
    AtomicFile copy(library + "/" + day + "/" + found.name);
    if (const int error = copy.Create()) {
        return Failed(std::move(r), ImportFailure::WriteCopy, error);
    }
    Sha256 hash;
    int64_t copied = 0;
    for (;;) {
        if (ctx.stop.stop_requested()) {
            ctx.cancelled = true;
            return r;  // the unnamed copy goes with `copy`
        }
        const ssize_t n = ctx.seams.readSource ? ctx.seams.readSource(source.fd, buffer.data(),
                                                                      buffer.size(), found.path)
                                               : read(source.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(std::move(r), ImportFailure::ReadSource, errno);
        }
        if (n == 0) {
            break;
        }
        // The digest covers the bytes as read from the source, so the later comparison also
        // catches damage done while writing.
        hash.Add(buffer.data(), static_cast<size_t>(n));
        int error = 0;
        if (!WriteAll(copy.fd(), buffer.data(), static_cast<size_t>(n), error)) {
            return Failed(std::move(r), ImportFailure::WriteCopy, error);
        }
        copied += n;
        ctx.copiedBytes += n;
        // Copy and read-back each count half of the file's share.
        ctx.doneBytes = doneBefore + copied / 2;
        ctx.progress.Bytes(ctx.copiedBytes, ctx.doneBytes, false);
    }
    ++ctx.fullHashes;
    struct stat after {};
    // The size seen first, the size now and the bytes copied must agree: a file that grows from
    // 100 to 120 bytes, or ends at 90, fails here, before a claim is made for it.
    if (fstat(source.fd, &after) != 0 || after.st_size != size || copied != size) {
        return Failed(std::move(r), ImportFailure::SourceChanged);
    }
    const std::string sha256 = hash.HexDigest();
    if (sha256.empty()) {
        return Failed(std::move(r), ImportFailure::ReadSource, ENOMEM);
    }

    // Durable, then read back from the disk.
    if (const int error = copy.Flush()) {
        return Failed(std::move(r), ImportFailure::WriteCopy, error);
    }
    const FileHash readBack = HashOpenFileFromDisk(copy.fd(), ctx.stop, [&](int64_t bytes) {
        // `bytes` is a running total. For a 100 MB file after 10 MB of others, 60 MB copied shows
        // 10 + 30 = 40, and 60 MB read back shows 10 + 50 + 30 = 90.
        ctx.doneBytes = doneBefore + size / 2 + bytes / 2;
        ctx.progress.Bytes(ctx.copiedBytes, ctx.doneBytes, false);
    });
    if (readBack.error == ECANCELED) {
        ctx.cancelled = true;
        return r;
    }
    if (readBack.error != 0) {
        return Failed(std::move(r), ImportFailure::WriteCopy, readBack.error);
    }
    if (readBack.sha256 != sha256 || readBack.bytes != size) {
        return Failed(std::move(r), ImportFailure::Verify);
    }
    // Halves round down: a 5-byte file reaches 2 + 2 = 4 above, and this sets the full 5.
    ctx.doneBytes = doneBefore + size;

    LibraryRecording rec;
    rec.relativePath = day + "/" + found.name;
    rec.sha256 = sha256;
    rec.sizeBytes = size;
    rec.card = ctx.request.cardId;
    // The source path is used because the card's folder names, which decide the kind, are lost in
    // a day folder.
    rec.kind = KindOfRecording(found.relativePath);
    rec.startSec = startSec;
    rec.endSec = startSec;
    rec.headSha256 = headSha;
    rec.originalName = found.name;

    // From here on a claimed row needs an end: Complete marks it, or DropClaim gives it up.
    const ClaimResult claim = ctx.index.ClaimContent(rec, ctx.owner, kClaimStaleSec);
    switch (claim.outcome) {
        case ClaimOutcome::Failed:
            return Failed(std::move(r), ImportFailure::Index);
        case ClaimOutcome::AlreadyStored: {
            const auto stored = ctx.index.RecordingByHash(sha256);
            return Skipped(std::move(r), SkipReason::SameContent,
                           stored ? stored->relativePath : std::string());
        }
        case ClaimOutcome::HeldByOther:
            return Skipped(std::move(r), SkipReason::BeingImported);
        case ClaimOutcome::Claimed:
            break;
    }
    rec.id = claim.id;
    // A dead importer may have named its copy before it could mark it: that file is used.
    if (!claim.earlierPath.empty() && LibraryFileHolds(library, claim.earlierPath, size, sha256)) {
        rec.relativePath = claim.earlierPath;
        return Complete(ctx, std::move(r), std::move(rec));
    }

    // A name taken by another file: both are kept, the new one under a free name. The
    // camera reuses names after its clock was reset, and two cards can hold one name for
    // different recordings; replacing would lose a recording, dropping ours would lose the
    // other.
    const FileIdentity sourceIdentity = IdentityOfOpenFile(source.fd);
    // With "A.CDR" and "A_2.CDR" holding other recordings, attempts 1 and 2 end in Exists and
    // attempt 3 names the copy "A_3.CDR". The limit ends the search with EEXIST.
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1000) {
            ctx.index.DropClaim(rec.id);
            return Failed(std::move(r), ImportFailure::WriteCopy, EEXIST);
        }
        const std::string name = CandidateName(found.name, attempt);
        const std::string relative = day + "/" + name;
        // The same content under that name already (a copy no index row names): used.
        if (LibraryFileHolds(library, relative, size, sha256)) {
            rec.relativePath = relative;
            return Complete(ctx, std::move(r), std::move(rec));
        }
        // The path is stored before the file gets it. After a kill right after naming, the next
        // claimer can find this path as `earlierPath` and test it; the other way round, a named
        // file could be left with no row pointing to it.
        if (!ctx.index.SetClaimPath(rec.id, relative)) {
            ctx.index.DropClaim(rec.id);
            return Failed(std::move(r), ImportFailure::Index);
        }
        copy.SetFinalName(name);
        AtomicFile* files[] = {&copy};
        // The `false` asks that no existing file be replaced, so a taken name comes back as a
        // fault and not as a lost recording.
        const TargetCheck named = CommitAll(files, 1, false, sourceIdentity);
        if (named.ok()) {
            rec.relativePath = relative;
            return Complete(ctx, std::move(r), std::move(rec));
        }
        if (named.fault != TargetFault::Exists && named.fault != TargetFault::Folder &&
            named.fault != TargetFault::Source) {
            ctx.index.DropClaim(rec.id);
            return Failed(std::move(r), ImportFailure::WriteCopy, named.error);
        }
    }
}

}  // namespace

const char* ImportFailureName(ImportFailure failure) {
    switch (failure) {
        case ImportFailure::None:
            return "none";
        case ImportFailure::ReadSource:
            return "read";
        case ImportFailure::SourceChanged:
            return "changed";
        case ImportFailure::WriteCopy:
            return "write";
        case ImportFailure::Verify:
            return "verify";
        case ImportFailure::Index:
            return "index";
    }
    return "none";
}

ImportResult ImportRecordings(const ImportRequest& request, LibraryIndex& index,
                              std::stop_token stop, const ImportProgressSink& progress,
                              const ImportSeams& seams) {
    ImportResult result;
    if (const int error = MakeFolders(request.libraryFolder)) {
        result.setupError = error;
        result.setupMessage = "cannot create the library folder";
        return result;
    }
    // Without a card id there is no card to remember, to look files up by or to stamp at the end.
    if (!request.cardId.empty() && !index.RememberCard(request.cardId, request.cardLabel)) {
        result.setupError = EIO;
        result.setupMessage = index.LastError();
        return result;
    }
    const std::vector<FoundRecording> found = FindRecordingFiles(request.sourceFolder, stop);
    int64_t totalBytes = 0;
    for (const FoundRecording& f : found) {
        totalBytes += f.sizeBytes;
    }
    ProgressReporter reporter(progress, static_cast<int>(found.size()), totalBytes);
    ImportContext ctx{request, index, stop, seams, ThisProcessClaimOwner(), reporter};
    for (const FoundRecording& f : found) {
        if (stop.stop_requested()) {
            ctx.cancelled = true;
        }
        if (ctx.cancelled) {
            break;
        }
        reporter.Begin(f.name);
        const int64_t doneBefore = ctx.doneBytes;
        ImportFileResult file = ImportOne(ctx, f);
        if (ctx.cancelled) {
            break;
        }
        // Replaces whatever ImportOne left, so the scan's total is reached exactly: with files of
        // 100 and 50 bytes and the first failing at 30, the count goes to 100 and then 150.
        ctx.doneBytes = doneBefore + f.sizeBytes;
        switch (file.outcome) {
            case ImportOutcome::Imported:
                ++result.imported;
                break;
            case ImportOutcome::Skipped:
                ++result.skipped;
                break;
            case ImportOutcome::Failed:
                ++result.failed;
                break;
        }
        result.files.push_back(std::move(file));
        reporter.FileDone(ctx.copiedBytes, ctx.doneBytes);
    }
    result.cancelled = ctx.cancelled;
    result.fullHashes = ctx.fullHashes;
    // Done once for the run, not per file. A cancelled run comes here too, since the files it
    // finished are in the index.
    if (result.imported > 0) {
        index.RegroupTrips();
    }
    // A cancelled run gives the card no new import time, as files may remain on it.
    if (!result.cancelled && !request.cardId.empty()) {
        index.SetCardImported(request.cardId, NowUnixSec());
    }
    return result;
}

bool ImportJob::Start(ImportRequest request, LibraryIndexFactory openIndex, JobProgress progress,
                      ImportProgressSink details, std::function<void(ImportResult)> finished) {
    // The job's function owns the request, the factory and the details sink, as it outlives this
    // call. The index is opened inside it, so the connection belongs to the job's thread.
    return m_job.Start(
        [request = std::move(request), openIndex = std::move(openIndex),
         details = std::move(details)](std::stop_token stop, const JobProgress& share) {
            std::unique_ptr<LibraryIndex> index = openIndex ? openIndex() : nullptr;
            if (!index) {
                ImportResult failed;
                failed.setupError = EIO;
                failed.setupMessage = "cannot open the library's index";
                return failed;
            }
            const ImportProgressSink sink = [&](const ImportProgress& p) {
                // An import of no bytes reports 0 rather than dividing by zero.
                share(p.bytesTotal > 0
                          ? static_cast<double>(p.bytesDone) / static_cast<double>(p.bytesTotal)
                          : 0.0,
                      p.secondsLeft);
                if (details) {
                    details(p);
                }
            };
            return ImportRecordings(request, *index, stop, sink);
        },
        std::move(progress), std::move(finished));
}

}  // namespace kestro
