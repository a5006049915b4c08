// The picture worker: its thread at idle priority, the newest request served first and a
// request of a key already waiting joined with it, DropAll, a picture stored once and read
// afterwards, a stored picture that no longer reads made again, teardown while a recording is
// read, and results handed to the owner's thread as queued calls.
#include <gtest/gtest.h>

#include <sched.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "library/pictures/picture_store.h"
#include "library/pictures/picture_worker.h"
#include "tests/library_pictures/pictures_fixture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

// Results as they come, on the worker's thread.
class Results {
  public:
    PictureWorker::ResultSink Sink() {
        return [this](PictureResult result) {
            {
                std::lock_guard lock(m_lock);
                m_results.push_back(std::move(result));
            }
            m_changed.notify_all();
        };
    }
    // Waits (at most a generous minute: a failure, not a timing) for `count` results.
    std::vector<PictureResult> WaitFor(size_t count) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, 60s, [&] { return m_results.size() >= count; });
        return m_results;
    }
    std::vector<PictureResult> Now() {
        std::lock_guard lock(m_lock);
        return m_results;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<PictureResult> m_results;  // guarded by m_lock
};

const std::string& Short(const std::string& name) {
    return test::Recording(name, "--channels 1 --seconds 2");
}

std::string KeyOf(const std::string& text) {
    // Any hex key will do; the store does not care what the caller hashed.
    return text == "a" ? "aa01" : text == "b" ? "bb02" : text == "c" ? "cc03" : "dd04";
}

TEST(PictureWorker, ItsThreadRunsAtIdlePriority) {
    Results results;
    PictureWorker worker(test::ScratchFolder("priority"), results.Sink());
    ASSERT_GT(worker.threadId(), 0);
    EXPECT_EQ(worker.priority(), WorkerPriority::Idle);
    EXPECT_EQ(::sched_getscheduler(worker.threadId()), SCHED_IDLE);
    EXPECT_NE(::sched_getscheduler(0), SCHED_IDLE);  // the caller's thread is left alone
}

TEST(PictureWorker, NewestFirstJoinsAKeyAlreadyWaitingAndDropAllForgets) {
    const std::string folder = test::ScratchFolder("order");
    Results results;
    PictureWorker worker(folder, results.Sink());
    worker.SetHeld(true);
    worker.Request({KeyOf("a"), Short("20261130_140000_I.CDR"), kThumbnailPicture});
    worker.Request({KeyOf("b"), Short("20261130_140100_I.CDR"), kThumbnailPicture});
    worker.Request({KeyOf("c"), Short("20261130_140200_I.CDR"), kThumbnailPicture});
    worker.Request({KeyOf("a"), Short("20261130_140000_I.CDR"), kStripPictures});
    EXPECT_EQ(worker.QueuedKeys(), (std::vector<std::string>{KeyOf("a"), KeyOf("c"), KeyOf("b")}));
    worker.SetHeld(false);
    const std::vector<PictureResult> served = results.WaitFor(4);
    ASSERT_EQ(served.size(), 4u);
    // "a" once, both of its pictures from one read, then "c", then "b".
    EXPECT_EQ(served[0].key, KeyOf("a"));
    EXPECT_EQ(served[0].kind, PictureKind::Thumbnail);
    EXPECT_EQ(served[1].key, KeyOf("a"));
    EXPECT_EQ(served[1].kind, PictureKind::Strip);
    EXPECT_EQ(served[2].key, KeyOf("c"));
    EXPECT_EQ(served[3].key, KeyOf("b"));
    EXPECT_EQ(worker.extractions(), 3);
    for (const PictureResult& result : served) {
        EXPECT_FALSE(result.image.isNull());
    }

    worker.SetHeld(true);
    worker.Request({KeyOf("d"), Short("20261130_140300_I.CDR"), kAllPictures});
    worker.DropAll();
    EXPECT_TRUE(worker.QueuedKeys().empty());
    worker.SetHeld(false);
    worker.Request({KeyOf("b"), Short("20261130_140100_I.CDR"), kThumbnailPicture});
    const std::vector<PictureResult> after = results.WaitFor(5);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[4].key, KeyOf("b"));  // and nothing of "d"
    EXPECT_FALSE(std::filesystem::exists(PicturePathsOf(folder, KeyOf("d")).folder));
}

TEST(PictureWorker, APictureStoredIsReadNotMadeAgainAndOneThatNoLongerReadsIsRemade) {
    const std::string folder = test::ScratchFolder("stored");
    const std::string& recording = Short("20261130_140400_I.CDR");
    const std::string key = QuickPictureKey(recording);
    ASSERT_FALSE(key.empty());
    const std::string path = PicturePathsOf(folder, key).thumbnail;
    {
        Results results;
        PictureWorker worker(folder, results.Sink());
        worker.Request({key, recording, kThumbnailPicture});
        ASSERT_EQ(results.WaitFor(1).size(), 1u);
        EXPECT_EQ(worker.extractions(), 1);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto written = std::filesystem::last_write_time(path);
    {
        Results results;
        PictureWorker worker(folder, results.Sink());
        worker.Request({key, recording, kThumbnailPicture});
        const std::vector<PictureResult> served = results.WaitFor(1);
        ASSERT_EQ(served.size(), 1u);
        EXPECT_FALSE(served[0].image.isNull());
        EXPECT_EQ(worker.extractions(), 0);
    }
    EXPECT_EQ(std::filesystem::last_write_time(path), written);

    // A file cut short (the disk never got its data before a power cut) is made again.
    std::filesystem::resize_file(path, 100);
    Results results;
    PictureWorker worker(folder, results.Sink());
    worker.Request({key, recording, kThumbnailPicture});
    const std::vector<PictureResult> served = results.WaitFor(1);
    ASSERT_EQ(served.size(), 1u);
    EXPECT_FALSE(served[0].image.isNull());
    EXPECT_EQ(worker.extractions(), 1);
    EXPECT_FALSE(LoadThumbnail(folder, key).isNull());
}

TEST(PictureWorker, TeardownWhileARecordingIsReadStopsItAndStoresNothing) {
    const std::string folder = test::ScratchFolder("teardown");
    const std::string& recording =
        test::Recording("20261130_141000_I.CDR", "--codec hevc --channels 4 --seconds 11");
    Results results;
    std::promise<void> started;
    {
        PictureWorker::Hooks hooks;
        // Holds the worker inside the request until the teardown has stopped it.
        hooks.extractionStarted = [&](const PictureRequest&, std::stop_token stop) {
            started.set_value();
            std::mutex lock;
            std::condition_variable_any stopped;
            std::unique_lock held(lock);
            stopped.wait(held, stop, [] { return false; });
        };
        PictureWorker worker(folder, results.Sink(), hooks);
        worker.Request({"ee05", recording, kAllPictures});
        started.get_future().wait();
    }
    EXPECT_TRUE(results.Now().empty());
    EXPECT_FALSE(std::filesystem::exists(PicturePathsOf(folder, "ee05").folder));
}

TEST(PictureWorker, QueuedSinkDeliversOnTheContextsThread) {
    const std::string folder = test::ScratchFolder("queued");
    QObject context;
    std::vector<PictureResult> received;
    QThread* deliveredOn = nullptr;
    {
        PictureWorker worker(folder, QueuedPictureSink(&context, [&](PictureResult result) {
                                 deliveredOn = QThread::currentThread();
                                 received.push_back(std::move(result));
                             }));
        worker.Request({"ff06", Short("20261130_140500_I.CDR"), kThumbnailPicture});
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (received.empty() && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(received[0].key, "ff06");
    EXPECT_EQ(received[0].image.width(), kPictureWidth);
}

}  // namespace
}  // namespace kestro
