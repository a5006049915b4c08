// The pictures of recordings on disk, by a key the caller gives: the library passes a
// recording's content hash, the card list QuickPictureKey. In a pictures folder the caller
// gives (the library's is "<library>/.pictures/"):
//
//   <folder>/<first two hex digits of the key>/<key>.jpg        the thumbnail
//   <folder>/<first two hex digits of the key>/<key>-strip.jpg  the filmstrip
//
// The filmstrip is one image, its pictures side by side (each kPictureWidth wide), with the
// number of pictures and their times in the file's text ("Pictures", "Seconds"): one file is
// written whole or not at all, so a strip is never found with some of its pictures missing,
// and a hover reads one file.
//
// Files are JPEG (quality kPictureJpegQuality) written as AtomicFiles: never seen half-written,
// never replacing a picture already there. Two makers of the same key at once (the library and
// the card list) each write a whole file; the first name given wins, the other is dropped.
#pragma once

#include <QImage>

#include <span>
#include <string>
#include <vector>

#include "library/pictures/key_frame_pictures.h"

namespace kestro {

inline constexpr int kPictureJpegQuality = 80;
// How much of a file QuickPictureKey reads.
inline constexpr int64_t kQuickKeyBytes = 1024 * 1024;

// Hex SHA-256 (lower case) of the file's size (8 bytes, little-endian) followed by its first
// kQuickKeyBytes bytes: a key for a card's recording without reading it whole. Empty when
// the file cannot be read.
std::string QuickPictureKey(const std::string& path);

// A key the store takes: hex digits only, at least two, at most 128 (so it names a file in
// its subfolder and nothing else).
bool IsPictureKey(const std::string& key);

struct PicturePaths {
    std::string folder;  // "<folder>/<first two>"
    std::string thumbnail;
    std::string strip;
};
// Empty paths for a key IsPictureKey refuses.
PicturePaths PicturePathsOf(const std::string& picturesFolder, const std::string& key);

enum class StoreStatus {
    Stored,        // written now
    AlreadyThere,  // a picture of that name was there (or came meanwhile): kept as it was
    Failed,        // nothing written (`error` says why)
};
struct StoreResult {
    StoreStatus status = StoreStatus::Failed;
    int error = 0;  // errno where there is one
};

// Writes `image` as JPEG to `path` (the folder and the one above it made as needed) with
// `texts` (key, value) in the file. Without `replace` a file of that name is kept as it is;
// with it (a stored picture that no longer reads) it is replaced.
StoreResult StorePicture(const std::string& path, const QImage& image,
                         std::span<const std::pair<QString, QString>> texts = {},
                         bool replace = false);

// The thumbnail and the filmstrip of a recording's pictures.
StoreResult StoreThumbnail(const std::string& picturesFolder, const std::string& key,
                           const KeyFramePicture& thumbnail, bool replace = false);
StoreResult StoreStrip(const std::string& picturesFolder, const std::string& key,
                       std::span<const KeyFramePicture> strip, bool replace = false);

// A stored filmstrip read back.
struct StoredStrip {
    QImage image;  // the pictures side by side; null when none is stored or it does not read
    int count = 0;
    std::vector<double> seconds;  // each picture's time in the recording, when stored
    // Picture i (0 <= i < count), cut out of the strip.
    QImage Picture(int i) const;
};

// Whether anything has the name `path` (a picture stored, or something in its way).
bool StoredPictureExists(const std::string& path);

QImage LoadThumbnail(const std::string& picturesFolder, const std::string& key);
StoredStrip LoadStrip(const std::string& picturesFolder, const std::string& key);

}  // namespace kestro
