/*
 * Turns a key into file names, encodes pictures as JPEG to those names and reads them back. Both
 * store functions get their path from PicturePathsOf and end in StorePicture, which encodes in
 * memory before it creates a file and lets CommitAll decide who gets the name. What a strip needs
 * to be cut up again travels as text inside the JPEG, written by StoreStrip and parsed by
 * LoadStrip, so the two must agree on the text keys and the comma. Nothing is shared between calls
 * except the disk, and failures come back as a status, an empty string or a null image.
 */
#include "library/pictures/picture_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/atomic_file.h"

namespace kestro {

namespace {

// These two names are stored inside the files: with a changed name, strips already on disk lose
// their times and fall back to a count worked out from the width.
constexpr char kPicturesText[] = "Pictures";
constexpr char kSecondsText[] = "Seconds";

// Closes a descriptor on the way out.
struct FdCloser {
    int fd = -1;
    // Runs on every return of the function holding it; -1 from a failed open is skipped.
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Makes `folder` unless it is there (its parent must be).
int MakeFolder(const std::string& folder) {
    // EEXIST counts as success, so two makers creating the same folder at once both carry on. The
    // mode 0777 is narrowed by the process's umask.
    if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
        return 0;
    }
    return errno;
}

// Returns 0 or an errno. One write may take only part of the bytes, so the loop moves on by what
// was taken: of 100 bytes with 60 written, the next call offers the last 40.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as occupying
// the name.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

QImage ReadJpeg(const std::string& path) {
    QImageReader reader(QString::fromStdString(path), "jpeg");
    return reader.read();
}

}  // namespace

// Hashing the size first keeps apart two files that share their first kQuickKeyBytes but differ in
// length; it also means a file that grows gets another key.
std::string QuickPictureKey(const std::string& path) {
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::array<char, 8> size{};
    uint64_t bytes = static_cast<uint64_t>(status.st_size);
    // Lowest byte first whatever the machine's byte order, so keys stay the same across platforms:
    // size 0x1234 gives 34 12 and six zero bytes.
    for (char& byte : size) {
        byte = static_cast<char>(bytes & 0xff);
        bytes >>= 8;
    }
    hash.addData(QByteArrayView(size.data(), static_cast<qsizetype>(size.size())));
    std::array<char, 65536> chunk{};
    int64_t left = kQuickKeyBytes;
    // At full reads this takes 16 rounds of 65536 bytes. A shorter file ends it at the zero read,
    // and a read error gives no key instead of one made from part of the data.
    while (left > 0) {
        const ssize_t got =
            ::read(file.fd, chunk.data(), static_cast<size_t>(std::min<int64_t>(left, 65536)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        if (got == 0) {
            break;
        }
        hash.addData(QByteArrayView(chunk.data(), got));
        left -= got;
    }
    return hash.result().toHex().toStdString();
}

// Letters of either case pass and are not folded, so the same digits in another case name another
// file.
bool IsPictureKey(const std::string& key) {
    if (key.size() < 2 || key.size() > 128) {
        return false;
    }
    for (const char c : key) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// Key "ab12" in folder "p" gives "p/ab/ab12.jpg" and "p/ab/ab12-strip.jpg". Callers test for an
// empty path to notice a refused key.
PicturePaths PicturePathsOf(const std::string& picturesFolder, const std::string& key) {
    if (!IsPictureKey(key) || picturesFolder.empty()) {
        return {};
    }
    PicturePaths paths;
    paths.folder = picturesFolder + "/" + key.substr(0, 2);
    paths.thumbnail = paths.folder + "/" + key + ".jpg";
    paths.strip = paths.folder + "/" + key + "-strip.jpg";
    return paths;
}

StoreResult StorePicture(const std::string& path, const QImage& image,
                         std::span<const std::pair<QString, QString>> texts, bool replace) {
    if (image.isNull() || path.empty()) {
        return {StoreStatus::Failed, EINVAL};
    }
    // Spares the encoding when the picture is there already. It settles nothing: another maker may
    // still take the name before CommitAll, which reports that as Exists.
    if (!replace && Exists(path)) {
        return {StoreStatus::AlreadyThere, 0};
    }
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // The pictures folder and its subfolder, made as needed.
        const std::string folder = path.substr(0, slash);
        // Only two levels are made, the upper one first because mkdir needs the parent: for
        // "/a/b/c.jpg" that is "/a", then "/a/b".
        const size_t above = folder.rfind('/');
        if (above != std::string::npos && above > 0) {
            if (const int error = MakeFolder(folder.substr(0, above))) {
                return {StoreStatus::Failed, error};
            }
        }
        if (const int error = MakeFolder(folder)) {
            return {StoreStatus::Failed, error};
        }
    }
    // QImage shares its pixels until changed; setText works on this copy, so the caller's image
    // gains no texts.
    QImage withTexts = image;
    for (const auto& [key, value] : texts) {
        withTexts.setText(key, value);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kPictureJpegQuality);
    if (!writer.write(withTexts)) {
        return {StoreStatus::Failed, EIO};
    }
    buffer.close();

    AtomicFile file(path);
    if (const int error = file.Create()) {
        return {StoreStatus::Failed, error};
    }
    if (const int error = WriteAll(file.fd(), bytes)) {
        return {StoreStatus::Failed, error};
    }
    AtomicFile* const files[] = {&file};
    const TargetCheck commit = CommitAll(files, 1, replace, FileIdentity{});
    if (commit.fault == TargetFault::Exists) {
        return {StoreStatus::AlreadyThere, 0};  // another maker was first
    }
    if (!commit.ok()) {
        // A fault that carries no errno is reported as EIO, so a Failed result from here never has
        // error 0.
        return {StoreStatus::Failed, commit.error != 0 ? commit.error : EIO};
    }
    return {StoreStatus::Stored, 0};
}

StoreResult StoreThumbnail(const std::string& picturesFolder, const std::string& key,
                           const KeyFramePicture& thumbnail, bool replace) {
    const PicturePaths paths = PicturePathsOf(picturesFolder, key);
    if (paths.thumbnail.empty()) {
        return {StoreStatus::Failed, EINVAL};
    }
    const std::pair<QString, QString> texts[] = {
        {QString::fromLatin1(kSecondsText), QString::number(thumbnail.seconds, 'f', 3)}};
    return StorePicture(paths.thumbnail, thumbnail.image, texts, replace);
}

// Times at 0, 5 and 10 seconds are stored as count "3" and "0.000,5.000,10.000". If the first
// picture is null, JoinStrip returns a null image and StorePicture answers EINVAL.
StoreResult StoreStrip(const std::string& picturesFolder, const std::string& key,
                       std::span<const KeyFramePicture> strip, bool replace) {
    const PicturePaths paths = PicturePathsOf(picturesFolder, key);
    if (paths.strip.empty() || strip.empty()) {
        return {StoreStatus::Failed, EINVAL};
    }
    QStringList seconds;
    for (const KeyFramePicture& picture : strip) {
        seconds.append(QString::number(picture.seconds, 'f', 3));
    }
    const std::pair<QString, QString> texts[] = {
        {QString::fromLatin1(kPicturesText), QString::number(strip.size())},
        {QString::fromLatin1(kSecondsText), seconds.join(QLatin1Char(','))}};
    return StorePicture(paths.strip, JoinStrip(strip), texts, replace);
}

QImage LoadThumbnail(const std::string& picturesFolder, const std::string& key) {
    const PicturePaths paths = PicturePathsOf(picturesFolder, key);
    return paths.thumbnail.empty() ? QImage() : ReadJpeg(paths.thumbnail);
}

StoredStrip LoadStrip(const std::string& picturesFolder, const std::string& key) {
    StoredStrip strip;
    const PicturePaths paths = PicturePathsOf(picturesFolder, key);
    if (paths.strip.empty()) {
        return strip;
    }
    strip.image = ReadJpeg(paths.strip);
    if (strip.image.isNull()) {
        return strip;
    }
    bool counted = false;
    const int count = strip.image.text(QString::fromLatin1(kPicturesText)).toInt(&counted);
    // Without a usable count the width decides: 1920 pixels at kPictureWidth 160 make 12 pictures.
    strip.count = counted && count > 0 ? count : strip.image.width() / kPictureWidth;
    // Ensures each picture is at least one pixel wide when Picture divides the width by the count;
    // otherwise the whole strip is dropped, as if none were stored.
    if (strip.count <= 0 || strip.image.width() < strip.count) {
        strip = {};
        return strip;
    }
    const QStringList seconds =
        strip.image.text(QString::fromLatin1(kSecondsText)).split(QLatin1Char(','));
    // Times are taken only when there is one for each picture. On a mismatch the vector stays
    // empty while image and count remain usable, so check its size before indexing.
    if (seconds.size() == strip.count) {
        for (const QString& text : seconds) {
            strip.seconds.push_back(text.toDouble());
        }
    }
    return strip;
}

QImage StoredStrip::Picture(int i) const {
    if (image.isNull() || count <= 0 || i < 0 || i >= count) {
        return {};
    }
    // Uses the strip's own width, not kPictureWidth: at 1920 pixels and 12 pictures, picture 3
    // starts at x = 480.
    const int width = image.width() / count;
    return image.copy(i * width, 0, width, image.height());
}

bool StoredPictureExists(const std::string& path) {
    return Exists(path);
}

}  // namespace kestro
