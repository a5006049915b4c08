// The drive watcher and the card rescan worker with a real event loop: the messages of a
// scan in their order, the window's calls they make, what a scan without a card leaves,
// sent messages that have been handled before the worker goes on, one rescan at a time,
// and teardown that never waits on a window that is not listening. Also the card list
// hand-over to the panel's thread.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/card_messages.h"
#include "catalogue/drive_watcher.h"
#include "tests/catalogue/list_sink.h"
#include "tests/catalogue/message_log.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using enum CardMessage;
using test::MessageLog;
using test::RecordingListSink;
using test::TempDir;

void AddFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << path.filename().string();
}

// A machine with drive C and one removable drive E whose contents the test decides.
struct Machine {
    TempDir dir;
    fs::path e = fs::path(dir.path()) / "e";
    std::vector<Drive> Drives() const {
        return {{'C', "/", DriveType::Fixed}, {'E', e.string() + "/", DriveType::Removable}};
    }
    void MakeCard(int eventFiles) {
        fs::create_directories(e / "DRIVE");
        for (int i = 0; i < eventFiles; ++i) {
            AddFile(e / "EVENT" / ("20221130_12000" + std::to_string(i) + "_E.CDR"));
        }
    }
};

// Everything that happened, in the order the window's thread saw it.
struct WindowSide {
    MessageLog window;
    std::vector<std::string> sequence;
    WindowSide() {
        window.onMessage = [this](int number) { sequence.push_back(std::to_string(number)); };
    }
    bool WaitFor(IdNumber number, size_t times = 1) {
        return window.PumpUntil([&] {
            size_t seen = 0;
            for (const auto& entry : window.entries) {
                seen += entry.number == number ? 1 : 0;
            }
            return seen >= times;
        });
    }
};

CatalogueOptions QuickProbe() {
    CatalogueOptions options;
    options.probe = [](const std::string&, int& seconds, int&) { seconds = 5; };
    return options;
}

TEST(DriveWatcher, ScanWithACardBuildsTheCatalogue) {
    Machine machine;
    machine.MakeCard(2);
    WindowSide side;
    DriveWatchEvents events;
    CardDiscovery cards([&] { return machine.Drives(); });
    RecordingListSink list;
    CardCatalogue catalogue(&list, QuickProbe());
    // The window's calls, recorded with the thread they run on.
    struct View : DriveWatcherView {
        WindowSide& side;
        bool onWindowThread = true;
        explicit View(WindowSide& s) : side(s) {}
        void Note(const char* what) {
            onWindowThread &= QThread::currentThread() == side.window.thread();
            side.sequence.push_back(what);
        }
        void StopPlayback() override { Note("stop"); }
        void HideCardViews() override { Note("hide"); }
    } view(side);
    bool& hooksOnWindowThread = view.onWindowThread;
    DriveWatcher watcher(&side.window, events, cards, catalogue, &view);
    ASSERT_TRUE(watcher.Start());
    EXPECT_TRUE(watcher.Running());

    events.SetRescan();
    ASSERT_TRUE(side.WaitFor(UM_DRIVES_FOUND));
    EXPECT_EQ(side.sequence,
              (std::vector<std::string>{"1035", "stop", "hide", "1037", "1038", "1036"}));
    EXPECT_TRUE(hooksOnWindowThread);
    for (const auto& entry : side.window.entries) {
        EXPECT_EQ(entry.wParam, 0) << entry.number;
    }
    const CardScan scan = cards.LastScan();
    EXPECT_EQ(scan.count, 1);
    EXPECT_EQ(scan.letters[0], 'E');
    EXPECT_EQ(cards.DriveRoot(), machine.e.string() + "/");
    EXPECT_FALSE(cards.NoCard());
    EXPECT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].length, "00:05");

    // The card is taken out: the next scan finds none; the catalogue and rows stay.
    fs::remove_all(machine.e);
    side.sequence.clear();
    events.SetRescan();
    ASSERT_TRUE(side.WaitFor(UM_DRIVES_FOUND, 2));
    EXPECT_EQ(side.sequence, (std::vector<std::string>{"1035", "stop", "hide", "1036"}));
    EXPECT_TRUE(cards.NoCard());
    EXPECT_EQ(cards.LastScan().count, 0);
    EXPECT_EQ(cards.DriveRoot(), machine.e.string() + "/");  // still the last card's
    EXPECT_EQ(catalogue.EntryTotal(), 2);
    EXPECT_EQ(list.rows.size(), 2u);
}

TEST(DriveWatcher, ReportsFilesLeftOutWithTheEndOfTheEnumeration) {
    Machine machine;
    machine.MakeCard(1);
    AddFile(machine.e / "EVENT" / ("20221130_130000_E_" + std::string(30, 'x') + ".CDR"));
    WindowSide side;
    DriveWatchEvents events;
    CardDiscovery cards([&] { return machine.Drives(); });
    CardCatalogue catalogue(nullptr, QuickProbe());
    DriveWatcher watcher(&side.window, events, cards, catalogue);
    ASSERT_TRUE(watcher.Start());
    events.SetRescan();
    ASSERT_TRUE(side.WaitFor(UM_DRIVES_FOUND));
    for (const auto& entry : side.window.entries) {
        EXPECT_EQ(entry.wParam, entry.number == IdNumber(UM_ENUM_DONE) ? 1 : 0) << entry.number;
    }
}

TEST(DriveWatcher, StartsOnceAndEndsOnQuit) {
    WindowSide side;
    DriveWatchEvents events;
    CardDiscovery cards([] { return std::vector<Drive>(); });
    CardCatalogue catalogue;
    {
        DriveWatcher watcher(&side.window, events, cards, catalogue);
        ASSERT_TRUE(watcher.Start());
        EXPECT_TRUE(watcher.Start());
        events.SetQuit();
        while (watcher.Running()) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(watcher.Start());  // a new thread after the quit
        EXPECT_TRUE(watcher.Running());
    }  // destroyed while waiting: quits and is joined
    DriveWatcher neverStarted(&side.window, events, cards, catalogue);
    EXPECT_FALSE(neverStarted.Running());
}

// Teardown while the watcher waits on the window (which is busy tearing down and does not
// run its event loop): the watcher gives up its call and ends.
TEST(DriveWatcher, TeardownWhileTheWatcherWaitsOnTheWindow) {
    Machine machine;
    machine.MakeCard(1);
    WindowSide side;
    DriveWatchEvents events;
    std::atomic<bool> scanned{false};
    CardDiscovery cards([&] {
        scanned = true;
        return machine.Drives();
    });
    CardCatalogue catalogue(nullptr, QuickProbe());
    struct View : DriveWatcherView {
        bool stopped = false;
        void StopPlayback() override { stopped = true; }
        void HideCardViews() override {}
    } view;
    bool& stopped = view.stopped;
    {
        DriveWatcher watcher(&side.window, events, cards, catalogue, &view);
        ASSERT_TRUE(watcher.Start());
        events.SetRescan();
        while (!scanned) {
            std::this_thread::yield();
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopped);  // the call it gave up never runs
}

// A build blocked by the probe until the test lets it go.
struct HeldProbe {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    CatalogueOptions Options() {
        CatalogueOptions options;
        options.probe = [this](const std::string&, int& seconds, int&) {
            seconds = 1;
            entered = true;
            while (!release) {
                std::this_thread::yield();
            }
        };
        return options;
    }
};

TEST(CardRescanWorker, SentMessagesAreHandledBeforeItGoesOn) {
    Machine machine;
    machine.MakeCard(3);
    WindowSide side;
    CardDiscovery cards([&] { return machine.Drives(); });
    cards.ScanDrives();
    RecordingListSink list;
    CardCatalogue catalogue(&list, QuickProbe());
    std::vector<size_t> fillsSeenByHandler;
    side.window.onMessage = [&](int number) {
        side.sequence.push_back(std::to_string(number));
        fillsSeenByHandler.push_back(list.fills.size());
    };
    bool readyOnWindowThread = false;
    CardRescanWorker worker(&side.window, cards, catalogue, [&] {
        readyOnWindowThread = QThread::currentThread() == side.window.thread();
        side.sequence.push_back("ready");
    });
    EXPECT_FALSE(worker.Running());
    ASSERT_TRUE(cards.ChooseCard('E'));
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(side.window.PumpUntil([&] { return !worker.Running(); }));
    EXPECT_EQ(side.sequence, (std::vector<std::string>{"1037", "1038", "ready"}));
    EXPECT_EQ(fillsSeenByHandler, (std::vector<size_t>{0, 1}));  // rows in before 1038
    EXPECT_TRUE(readyOnWindowThread);
    for (const auto& entry : side.window.entries) {
        EXPECT_TRUE(entry.onOwnThread);
    }
    EXPECT_EQ(list.rows.size(), 3u);
}

TEST(CardRescanWorker, ALetterChosenDuringARebuildGetsOneMoreRebuild) {
    Machine machine;
    machine.MakeCard(1);
    const fs::path f = fs::path(machine.dir.path()) / "f";
    fs::create_directories(f / "DRIVE");
    AddFile(f / "PARK" / "20221130_140000_P.PDR");
    AddFile(f / "PARK" / "20221130_140100_T.PDR");
    std::vector<Drive> drives = machine.Drives();
    drives.push_back({'F', f.string() + "/", DriveType::Removable});
    CardDiscovery cards([&] { return drives; });
    ASSERT_EQ(cards.ScanDrives().count, 2);

    HeldProbe probe;
    RecordingListSink list;
    CardCatalogue catalogue(&list, probe.Options());
    WindowSide side;
    int ready = 0;
    CardRescanWorker worker(&side.window, cards, catalogue, [&] { ++ready; });
    ASSERT_TRUE(cards.ChooseCard('E'));
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(side.window.PumpUntil([&] { return probe.entered.load(); }));
    // Two more letters while E is being read: one more rebuild, of the card chosen last.
    ASSERT_TRUE(cards.ChooseCard('E'));
    EXPECT_TRUE(worker.Start());
    ASSERT_TRUE(cards.ChooseCard('F'));
    EXPECT_TRUE(worker.Start());
    probe.release = true;
    ASSERT_TRUE(side.window.PumpUntil([&] { return !worker.Running(); }));
    EXPECT_EQ(side.sequence, (std::vector<std::string>{"1037", "1038", "1037", "1038"}));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(catalogue.CategoryCounts(), (std::array<int, 3>{0, 0, 2}));  // card F
    EXPECT_EQ(list.rows.size(), 2u);

    // Started again after it ended: a new rebuild.
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(side.window.PumpUntil([&] { return !worker.Running(); }));
    EXPECT_EQ(ready, 2);
}

TEST(CardRescanWorker, TeardownWhileItWaitsOnTheWindow) {
    Machine machine;
    machine.MakeCard(1);
    WindowSide side;
    CardDiscovery cards([&] { return machine.Drives(); });
    cards.ScanDrives();
    CardCatalogue catalogue(nullptr, QuickProbe());
    int ready = 0;
    {
        CardRescanWorker worker(&side.window, cards, catalogue, [&] { ++ready; });
        ASSERT_TRUE(worker.Start());
    }  // the window never ran its loop: the sent 1037 is given up
    QCoreApplication::processEvents();
    EXPECT_TRUE(side.window.entries.empty());
    EXPECT_EQ(ready, 0);
}

// A volume change during a letter button's rebuild: the watcher's build waits its turn,
// and tearing both down meanwhile ends them without deadlock.
TEST(Workers, AScanDuringARebuildWaitsAndTeardownEndsBoth) {
    Machine machine;
    machine.MakeCard(2);
    HeldProbe probe;
    RecordingListSink list;
    CardCatalogue catalogue(&list, probe.Options());
    CardDiscovery cards([&] { return machine.Drives(); });
    cards.ScanDrives();
    WindowSide side;
    DriveWatchEvents events;
    {
        CardRescanWorker rescan(&side.window, cards, catalogue);
        std::optional<DriveWatcher> watcher;
        watcher.emplace(&side.window, events, cards, catalogue);
        ASSERT_TRUE(watcher->Start());
        ASSERT_TRUE(rescan.Start());
        ASSERT_TRUE(side.window.PumpUntil([&] { return probe.entered.load(); }));
        events.SetRescan();
        ASSERT_TRUE(side.window.PumpUntil([&] { return catalogue.BuildsWaiting() == 1; }));
        EXPECT_EQ(list.fills.size(), 0u);
        // Teardown in the window's order: the watcher first (it waits for its turn), then
        // the rebuild (its probe is let go so that it can notice the stop).
        std::thread releaser([&] {
            while (catalogue.BuildsWaiting() != 0) {
                std::this_thread::yield();
            }
            probe.release = true;
        });
        watcher.reset();
        releaser.join();
    }
    EXPECT_EQ(catalogue.BuildsWaiting(), 0);
}

TEST(UiThreadCardListSink, FillsReachThePanelOnItsThreadInOrder) {
    MessageLog panelObject;
    struct Panel : RecordingListSink {
        QObject* owner = nullptr;
        bool onOwnerThread = true;
        void AppendRow(const CardListRow& row) override {
            onOwnerThread &= QThread::currentThread() == owner->thread();
            RecordingListSink::AppendRow(row);
        }
    } panel;
    panel.owner = &panelObject;
    UiThreadCardListSink sink(&panelObject, panel);
    const auto fill = [&](std::vector<int> rowData) {
        sink.BeginUpdate();
        sink.Clear();
        for (int data : rowData) {
            sink.AppendRow({"t", "00:00", 0, data});
        }
        sink.EndUpdate();
    };
    std::thread worker([&] {
        fill({1, 2, 3});
        fill({4});
    });
    worker.join();
    fill({5, 6});  // from the panel's own thread: queued behind the worker's fills
    EXPECT_TRUE(panel.fills.empty());
    ASSERT_TRUE(panelObject.PumpUntil([&] { return panel.fills.size() == 3; }));
    EXPECT_EQ(panel.fills[0].size(), 3u);
    EXPECT_EQ(panel.fills[1].size(), 1u);
    EXPECT_EQ(panel.RowData(), (std::vector<int>{5, 6}));
    EXPECT_TRUE(panel.onOwnerThread);
}

}  // namespace
}  // namespace kestro
