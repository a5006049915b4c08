/*
 * Does the file work of the library: finding recordings below a folder, telling their kind and
 * start time, hashing them, reading their facts and writing a day's hash list. FindRecordingFiles
 * gives the sorted list an import works through, and the name and path helpers decide where a file
 * goes and how it is classed. The hash functions ask for cached pages to be dropped first, so that
 * they test what the disk holds. FillRecordingFacts and WriteDayManifest serve a file once it has
 * its name, the second taking its lines from the index under a lock.
 */
#include "library/library_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "catalogue/camera_card.h"
#include "catalogue/catalogue.h"
#include "library/sha256.h"
#include "media/recording_reader.h"
#include "platform/atomic_file.h"
#include "trips/trip_reader.h"
#include "trips/trips.h"

namespace kestro {

namespace {

constexpr size_t kHashBlockBytes = 4 << 20;

// Closes a folder held open for its lock.
struct FolderLock {
    int fd;
    ~FolderLock() { close(fd); }
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Goes down depth first, with one folder held open per level. `relative` grows along with
// `folder`, so "/card" and "" lead to "/card/A/B.CDR" and "A/B.CDR". A stop leaves the files found
// so far in `found`.
void Walk(const std::string& folder, const std::string& relative,
          std::vector<FoundRecording>& found, std::stop_token& stop) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) {
        return;  // an unreadable folder holds nothing we can copy
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (stop.stop_requested()) {
            return;
        }
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') {
            continue;  // ".", "..", hidden folders (the generator's manifests) and files
        }
        const std::string path = folder + "/" + name;
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        // lstat does not follow links, so a linked folder cannot lead the walk round in a circle
        // and a linked file is passed over. An entry that vanished since readdir is skipped.
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            Walk(path, rel, found, stop);
        } else if (S_ISREG(info.st_mode) && IsRecordingFileName(name)) {
            found.push_back({path, rel, name, static_cast<int64_t>(info.st_size),
                             static_cast<int64_t>(info.st_mtim.tv_sec)});
        }
    }
}

std::optional<LibraryKind> KindOfFolder(std::string_view folder) {
    // The match is exact; a folder such as a year gives no kind, which lets an outer folder's kind
    // stand.
    const auto is = [&](int index) { return folder == CardFolderNames[index]; };
    if (is(kFolderEvent)) {
        return LibraryKind::Event;
    }
    if (is(kFolderDrive) || is(kFolderNormal)) {
        return LibraryKind::Drive;
    }
    if (is(kFolderPark)) {
        return LibraryKind::Park;
    }
    return std::nullopt;
}

}  // namespace

std::string DefaultLibraryFolder() {
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty()) {
        videos = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Videos";
    }
    return (videos + "/Kestro").toStdString();
}

bool IsRecordingFileName(std::string_view name) {
    // At least five characters means one before the extension, and keeps `size - 4` below from
    // wrapping round. "A.CDR" passes; mixed case such as ".Cdr" is not in the list.
    if (name.empty() || name.front() == '.' || name.size() < 5) {
        return false;
    }
    const std::string_view ext = name.substr(name.size() - 4);
    static constexpr std::array<std::string_view, 6> kExtensions = {".CDR", ".cdr", ".PDR",
                                                                    ".pdr", ".AVI", ".avi"};
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

std::vector<FoundRecording> FindRecordingFiles(const std::string& folder, std::stop_token stop) {
    std::vector<FoundRecording> found;
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    Walk(root, "", found, stop);
    // readdir gives no fixed order. Sorting by name, then by path for equal names, makes the order
    // the same for the same files and puts names that begin with a date in time order.
    std::sort(found.begin(), found.end(), [](const FoundRecording& a, const FoundRecording& b) {
        return a.name != b.name ? a.name < b.name : a.path < b.path;
    });
    return found;
}

LibraryKind KindOfRecording(std::string_view relativePath) {
    // The innermost card folder of the path decides.
    std::optional<LibraryKind> byFolder;
    size_t start = 0;
    for (size_t slash = relativePath.find('/'); slash != std::string_view::npos;
         slash = relativePath.find('/', start)) {
        if (const auto kind = KindOfFolder(relativePath.substr(start, slash - start))) {
            byFolder = kind;
        }
        start = slash + 1;
    }
    if (byFolder) {
        return *byFolder;
    }
    const std::string_view name = relativePath.substr(start);
    // In "20240501_101500_X.CDR" index 16 is the X. A shorter name has no such letter and falls to
    // Drive, as does a letter with no category.
    if (name.size() > 16) {
        if (const auto category = CategoryOfTypeLetter(name[16])) {
            switch (*category) {
                case RecordingCategory::Event:
                    return LibraryKind::Event;
                case RecordingCategory::Parking:
                    return LibraryKind::Park;
                case RecordingCategory::Driving:
                    return LibraryKind::Drive;
            }
        }
    }
    return LibraryKind::Drive;
}

// The fallback is converted from Unix to civil seconds, so the result must not be compared with a
// Unix time.
int64_t StartSecOfRecording(std::string_view name, int64_t modifiedUnixSec) {
    if (const std::optional<int64_t> named = RecordingNameTime(name)) {
        return *named;
    }
    return CivilSecOfUnix(modifiedUnixSec);
}

std::string HexOf(const unsigned char* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        // The high half comes first: byte 0xAF gives 10 and 15, so "af". Unsigned bytes keep the
        // shift from giving a negative index.
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return hex;
}

FileHash HashOpenFileFromDisk(int fd, std::stop_token stop,
                              const std::function<void(int64_t)>& onBytes) {
    FileHash result;
    // Whatever of the file is in memory goes first (written pages were flushed by the
    // writer's fsync; a dirty page is not dropped, so the caller flushes before).
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    Sha256 hash;
    std::vector<char> buffer(kHashBlockBytes);
    off_t offset = 0;
    for (;;) {
        if (stop.stop_requested()) {
            // ECANCELED lets a caller tell a stop from a read error.
            result.error = ECANCELED;
            return result;
        }
        // pread takes its own offset, so a descriptor left at the end of the file after writing is
        // still read from the start, and its position is unchanged.
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            return result;
        }
        if (n == 0) {
            break;
        }
        hash.Add(buffer.data(), static_cast<size_t>(n));
        offset += n;
        if (onBytes) {
            // Gives the total so far, not the size of the last block; the importer's progress
            // relies on that.
            onBytes(offset);
        }
    }
    result.sha256 = hash.HexDigest();
    if (result.sha256.empty()) {
        result.error = ENOMEM;
    }
    result.bytes = offset;
    return result;
}

FileHash HashFileFromDisk(const std::string& path, std::stop_token stop,
                          const std::function<void(int64_t)>& onBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FileHash failed;
        failed.error = errno;
        return failed;
    }
    FileHash result = HashOpenFileFromDisk(fd, stop, onBytes);
    close(fd);
    return result;
}

void FillRecordingFacts(LibraryRecording& rec, const std::string& path) {
    const RecordingFacts facts = ReadRecordingFacts(path);
    rec.lengthSec = facts.lengthSec;
    // Needs startSec set beforehand: a start of 1000 and a length of 60 give 1060.
    rec.endSec = rec.startSec + facts.lengthSec;
    rec.channels = facts.channels;
    rec.codec = facts.codec;
    rec.box = facts.box;
    rec.eventLat = facts.firstLat;
    rec.eventLon = facts.firstLon;
}

// Three separate readers look at the file, and a failure in one does not keep the others from
// running. No error is returned, so a caller sees a failure only as missing facts.
RecordingFacts ReadRecordingFacts(const std::string& path, std::stop_token stop) {
    RecordingFacts facts;
    int frames = 0;
    ProbeRecordingDuration(path, facts.lengthSec, frames);
    {
        RecordingReader reader;
        ChannelInfo info;
        if (reader.OpenRecordingFile(path, info) == 1) {
            for (uint16_t slot : info.slot) {
                facts.channels += slot != 0 ? 1 : 0;
            }
            if (reader.videoCodecId != AV_CODEC_ID_NONE) {
                facts.codec = reader.videoCodecId == AV_CODEC_ID_HEVC ? "hevc"
                              : reader.videoCodecId == AV_CODEC_ID_H264
                                  ? "h264"
                                  : avcodec_get_name(reader.videoCodecId);
            }
        }
    }
    const RecordingTelemetry telemetry = ReadRecordingTelemetry(path, stop);
    for (const TripFix& fix : telemetry.fixes) {
        const double lat = fix.point.latitude;
        const double lon = fix.point.longitude;
        // A NaN compares false with > 90, so the finite test is needed as well. One bad fix let
        // through would stretch the box for good.
        if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 ||
            std::fabs(lon) > 180) {
            continue;
        }
        // The first usable fix starts the box as a single point and sets firstLat and firstLon.
        // Latitudes 50.2, 50.1 and 50.3 give a box from 50.1 to 50.3 and a firstLat of 50.2.
        if (!facts.box) {
            facts.box = GeoBox{lat, lat, lon, lon};
            facts.firstLat = lat;
            facts.firstLon = lon;
        } else {
            facts.box->minLat = std::min(facts.box->minLat, lat);
            facts.box->maxLat = std::max(facts.box->maxLat, lat);
            facts.box->minLon = std::min(facts.box->minLon, lon);
            facts.box->maxLon = std::max(facts.box->maxLon, lon);
        }
    }
    return facts;
}

std::string DayFolderOfPath(std::string_view relativePath) {
    const size_t slash = relativePath.rfind('/');
    return slash == std::string_view::npos ? std::string()
                                           : std::string(relativePath.substr(0, slash));
}

int WriteDayManifest(const std::string& libraryFolder, const std::string& dayFolder,
                     LibraryIndex& index) {
    const std::string folder = libraryFolder + "/" + dayFolder;
    const std::string target = folder + "/" + kDayManifestName;
    // One writer of a day's list at a time, in any process: an importer that read the index
    // before another one marked its file must not write its older list after the other's.
    // The lock is the day folder's own (flock on the folder), released when it is closed.
    const int lockFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd < 0) {
        return errno;
    }
    const FolderLock lock{lockFd};
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    std::string text;
    for (const LibraryRecording& r : index.RecordingsInFolder(dayFolder)) {
        const size_t slash = r.relativePath.rfind('/');
        // Hash, two spaces and bare name is the form sha256sum checks from inside the folder. With
        // no slash, npos + 1 wraps to 0 and the whole path is the name.
        text += r.sha256 + "  " + r.relativePath.substr(slash + 1) + "\n";
    }
    // A day with no recordings has no list, and a list already absent is success.
    if (text.empty()) {
        return unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    }
    // The text goes to an unnamed file first, so an error before CommitAll leaves the earlier list
    // in place.
    AtomicFile file(target);
    if (const int error = file.Create()) {
        return error;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(file.fd(), text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<size_t>(n);
    }
    AtomicFile* files[] = {&file};
    // The list is the library's own file: replacing its older version is what is asked.
    const TargetCheck check = CommitAll(files, 1, true, FileIdentity{});
    // A fault without an error number becomes EEXIST, so a failure cannot come back as 0.
    return check.ok() ? 0 : (check.error != 0 ? check.error : EEXIST);
}

}  // namespace kestro
