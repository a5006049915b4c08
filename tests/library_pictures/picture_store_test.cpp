// The picture store: the quick key against sha256sum, the folder layout, pictures read back as
// stored, a picture already there never remade or replaced, and makers of the same key at once
// leaving one whole file and no temporary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/pictures/picture_store.h"
#include "platform/atomic_file.h"
#include "tests/library_pictures/pictures_fixture.h"

namespace kestro {
namespace {

// One flat colour loses little to JPEG, so a small mean difference later means the same picture.
QImage Plain(QColor colour, int width = kPictureWidth, int height = 90) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Collects each entry below the folder whose name starts with a dot, at any depth. The folder
// itself is not an entry, so a store named ".pictures" does not count as a leftover.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) {
            hidden.push_back(entry.path().string());
        }
    }
    return hidden;
}

TEST(PictureStore, QuickKeyIsTheHashOfTheSizeAndTheFirstMebibyte) {
    const std::string folder = test::ScratchFolder("quick-key");
    struct Case {
        const char* name;
        size_t bytes;
    };
    // The small file is shorter than a MiB and is hashed whole. The large one runs 2 MiB and 17
    // bytes past it, so a key that took in the tail would differ from the oracle.
    for (const Case c : {Case{"small.CDR", 1000}, Case{"large.CDR", 3 * 1024 * 1024 + 17}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        std::string data(c.bytes, '\0');
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>((i * 7919) >> 5);
        }
        // The unnamed stream is closed at the end of this statement, so all bytes are written
        // before either side hashes the file.
        std::ofstream(path, std::ios::binary) << data;
        // The size as eight little-endian bytes, then the file's first MiB.
        std::string sizeBytes;
        // Octal escapes let the shell's printf emit zero bytes, which no argument can carry. A
        // size of 1000 is 0x3E8, so the string begins \350\003 and goes on with six times \000.
        for (int i = 0; i < 8; ++i) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o",
                          static_cast<unsigned>((c.bytes >> (8 * i)) & 0xff));
            sizeBytes += escaped;
        }
        std::string oracle;
        test::RunCommand(
            "(printf '" + sizeBytes + "'; head -c 1048576 " + test::Quoted(path) + ") | sha256sum",
            &oracle);
        // sha256sum prints 64 hex digits and then a file name; only the digits are the key.
        EXPECT_EQ(QuickPictureKey(path), oracle.substr(0, 64));
    }
    EXPECT_EQ(QuickPictureKey(folder + "/missing.CDR"), "");
    EXPECT_EQ(QuickPictureKey(folder), "");
}

TEST(PictureStore, PathsAreBelowTheKeysFirstTwoDigitsAndOnlyHexKeysAreTaken) {
    const PicturePaths paths = PicturePathsOf("/lib/.pictures", "ab12");
    EXPECT_EQ(paths.thumbnail, "/lib/.pictures/ab/ab12.jpg");
    EXPECT_EQ(paths.strip, "/lib/.pictures/ab/ab12-strip.jpg");
    // The empty key and "a" are too short for a two-digit folder; the others hold characters that
    // are not hex digits, or are too long at 129.
    for (const std::string& bad :
         std::vector<std::string>{"", "a", "../x", "ab/cd", "abc.jpg", std::string(129, 'a')}) {
        EXPECT_TRUE(PicturePathsOf("/lib/.pictures", bad).thumbnail.empty()) << bad;
    }
}

TEST(PictureStore, PicturesReadBackAsStoredAndAreNeverRemade) {
    const std::string folder = test::ScratchFolder("store") + "/.pictures";  // made by the store
    const std::string key = "0f1e2d3c";
    const KeyFramePicture thumbnail{Plain(Qt::red), 30, 1.0};
    EXPECT_EQ(StoreThumbnail(folder, key, thumbnail).status, StoreStatus::Stored);
    const QImage read = LoadThumbnail(folder, key);
    EXPECT_LT(test::MeanAbsoluteDifference(read, thumbnail.image), 3.0);

    const std::vector<KeyFramePicture> strip = {
        {Plain(Qt::red), 0, 0.0}, {Plain(Qt::green), 150, 5.0}, {Plain(Qt::blue), 300, 10.0}};
    EXPECT_EQ(StoreStrip(folder, key, strip).status, StoreStatus::Stored);
    const StoredStrip stored = LoadStrip(folder, key);
    ASSERT_EQ(stored.count, 3);
    EXPECT_EQ(stored.seconds, (std::vector<double>{0, 5, 10}));
    // Two neighbours in the strip differ by 170 on average (red against green: 255, 255 and 0 over
    // three channels), so a limit of 8 allows for JPEG loss but not for a wrong order.
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(
            test::MeanAbsoluteDifference(stored.Picture(i), strip[static_cast<size_t>(i)].image),
            8.0)
            << i;
    }

    // Stored again with other pictures: the files stay as they were.
    const std::string path = PicturePathsOf(folder, key).thumbnail;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // White differs from the stored red, so a replaced file would show in the picture read back
    // below.
    EXPECT_EQ(StoreThumbnail(folder, key, {Plain(Qt::white), 0, 0}).status,
              StoreStatus::AlreadyThere);
    EXPECT_EQ(StoreStrip(folder, key, strip).status, StoreStatus::AlreadyThere);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A file replaced by renaming another over it would have a new inode, even with equal content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_LT(test::MeanAbsoluteDifference(LoadThumbnail(folder, key), thumbnail.image), 3.0);
    EXPECT_TRUE(Leftovers(folder).empty());
}

TEST(PictureStore, MakersOfTheSameKeyAtOnceLeaveOneWholePicture) {
    const std::string folder = test::ScratchFolder("race");
    const std::string key = "c0ffee";
    constexpr int kMakers = 6;
    std::vector<QImage> images;
    for (int i = 0; i < kMakers; ++i) {
        // Hues 60 degrees apart differ by 255 in one channel, a mean of 85, so the limit of 3
        // below tells which maker's picture was kept.
        images.push_back(Plain(QColor::fromHsv(i * 60, 255, 255), kPictureWidth, 600));
    }
    // Sized before the threads start: each maker writes its own element, so no lock is needed as
    // long as the vector never grows.
    std::vector<StoreStatus> statuses(kMakers);
    {
        // The end of this block joins the threads, and only then may the statuses be read.
        std::vector<std::jthread> makers;
        for (int i = 0; i < kMakers; ++i) {
            makers.emplace_back([&, i] {
                statuses[static_cast<size_t>(i)] =
                    StoreThumbnail(folder, key, {images[static_cast<size_t>(i)], 0, 0}).status;
            });
        }
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), StoreStatus::Stored), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), StoreStatus::AlreadyThere), kMakers - 1);
    const size_t winner = static_cast<size_t>(
        std::find(statuses.begin(), statuses.end(), StoreStatus::Stored) - statuses.begin());
    EXPECT_LT(test::MeanAbsoluteDifference(LoadThumbnail(folder, key), images[winner]), 3.0);
    EXPECT_TRUE(Leftovers(folder).empty());
}

}  // namespace
}  // namespace kestro
