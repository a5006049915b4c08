// The card list panel as a real widget: filled as the catalogue's sink, its keys and
// double click posting their messages to the target, and the selection helpers.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "controls/report_ctrl.h"
#include "controls/skin_scroll.h"
#include "media/engine_messages.h"
#include "tests/catalogue/message_log.h"

namespace kestro {
namespace {

// Feeds rows into a shown CardListPanel through its CardListSink interface, sends it synthetic
// keys and clicks, and checks what comes out: messages posted to a MessageLog, Qt signals,
// selection, scrolling and drawn pixels. This fixture holds a standalone panel with its log, while
// FramedPanel below puts the panel in a window beside another widget and competing shortcuts.
// Posted messages wait in the event queue, so a test acts first and then calls Messages() or
// Toggles(), which deliver them before reading. Rows made by Fill() carry the data 500 + row, so a
// row index and its data cannot be mistaken for each other.
struct Panel {
    explicit Panel(int rows) {
        panel.SetMessageTarget(&log);
        panel.resize(260, 300);
        Fill(rows);
        panel.show();
        // Clicks and row rectangles need a window that is really on screen. EXPECT is used because
        // the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        QCoreApplication::processEvents();
    }
    // Replaces the rows in one bracketed update, the way the catalogue fills its sink. Calling it
    // again starts from an empty list, because Clear() comes before the first AppendRow().
    void Fill(int rows) {
        CardListSink& sink = panel;
        sink.BeginUpdate();
        sink.Clear();
        for (int i = 0; i < rows; ++i) {
            // The row number, padded to two digits, takes the place of the day, so each title is
            // unique but need not be a real date: row 0 gives "2026-12-00". The images run 0, 1,
            // 2, -1, 1, 2, 0, -1 for rows 0 to 7, so every fourth row has none.
            sink.AppendRow({QString("2026-12-%1 10:00:00").arg(i, 2, 10, QChar('0')).toStdString(),
                            "01:00", i % 4 == 3 ? -1 : i % 3, 500 + i});
        }
        sink.EndUpdate();
    }
    // Delivers what is queued for the log without running the whole event loop. The log is not
    // emptied, so the result holds everything received since the panel was built.
    std::vector<test::MessageLog::Entry> Messages() {
        QCoreApplication::sendPostedEvents(&log);
        return log.entries;
    }
    // The point is in the viewport's coordinates, so mouse events must be sent to the viewport and
    // the row must be scrolled into view. It lies in column 0.
    QPoint RowCenter(int row) const {
        return panel.List()->visualRect(panel.List()->model()->index(row, 0)).center();
    }

    // Declared before the panel so that it is destroyed after it: the panel is given a pointer to
    // this log as its message target.
    test::MessageLog log;
    CardListPanel panel;
};

TEST(CardListPanel, ShowsTheCataloguesRows) {
    Panel p(5);
    CReportCtrl* list = p.panel.List();
    EXPECT_EQ(list->Id(), 1017);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(),
              QString::fromUtf8(" \u25B2         Date Time"));
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "      Playtime");
    EXPECT_EQ(list->header()->sectionSize(0), 156);
    EXPECT_EQ(list->header()->sectionSize(1), 86);
    EXPECT_EQ(list->header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(p.panel.RowCount(), 5);
    struct Case {
        int row;
        const char* title;
        int image;
    };
    // Row 3 is here for its missing image, since 3 % 4 == 3 makes Fill() pass -1.
    for (const Case& c : {Case{0, "2026-12-00 10:00:00", 0}, Case{2, "2026-12-02 10:00:00", 2},
                          Case{3, "2026-12-03 10:00:00", -1}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(list->GetItemText(c.row, 0), c.title);
        EXPECT_EQ(list->GetItemText(c.row, 1), "01:00");
        EXPECT_EQ(list->GetItemImage(c.row), c.image);
        EXPECT_EQ(p.panel.RowData(c.row), 500 + c.row);
    }
    // A second fill must replace the first: 2 rows, not 7.
    p.Fill(2);
    EXPECT_EQ(p.panel.RowCount(), 2);
    EXPECT_EQ(p.panel.List()->geometry(), p.panel.rect());
}

// The worker has ended before the event loop runs, so the row can only arrive through the queue of
// the panel's thread. PumpUntil() belongs to the log but processes the events of the whole thread,
// the panel's included.
TEST(CardListPanel, FillsHandedOverFromAWorkerThread) {
    Panel p(0);
    UiThreadCardListSink handOver(&p.panel, p.panel);
    std::thread worker([&] {
        handOver.BeginUpdate();
        handOver.Clear();
        handOver.AppendRow({"a", "00:10", 1, 7});
        handOver.EndUpdate();
    });
    worker.join();
    ASSERT_TRUE(p.log.PumpUntil([&] { return p.panel.RowCount() == 1; }));
    EXPECT_EQ(p.panel.RowData(0), 7);
}

TEST(CardListPanel, KeysPostTheirMessages) {
    struct Case {
        const char* name;
        int selectRow;  // -1: nothing selected
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Empty when the key must post nothing at all.
        std::optional<std::tuple<int, intptr_t>> message;  // number, wParam
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The wParam depends on the key: Enter sends the selected row, Alt+F1 to Alt+F4 send 1 to 4
    // whatever is selected, and F10 sends 0 with or without Alt. The cases with no message pin
    // down the modifiers: F1 needs Alt, and Ctrl stops F10.
    const std::vector<Case> cases = {
        {"Enter plays", 2, Qt::Key_Return, none, std::tuple{1049, 2}},
        {"keypad Enter plays", 4, Qt::Key_Enter, Qt::KeypadModifier, std::tuple{1049, 4}},
        {"Enter without a row", -1, Qt::Key_Return, none, std::nullopt},
        {"Alt+F1", -1, Qt::Key_F1, alt, std::tuple{1924, 1}},
        {"Alt+F2", 1, Qt::Key_F2, alt, std::tuple{1924, 2}},
        {"Alt+F3", -1, Qt::Key_F3, alt, std::tuple{1924, 3}},
        {"Alt+F4", -1, Qt::Key_F4, alt, std::tuple{1924, 4}},
        {"F1 alone", -1, Qt::Key_F1, none, std::nullopt},
        {"F10", -1, Qt::Key_F10, none, std::tuple{1224, 0}},
        {"Alt+F10", 3, Qt::Key_F10, alt, std::tuple{1224, 0}},
        {"Ctrl+F10", -1, Qt::Key_F10, ctrl, std::nullopt},
        {"Esc", 3, Qt::Key_Escape, none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new panel for each case, so that neither the log nor the selection carries over.
        Panel p(6);
        if (c.selectRow >= 0) {
            p.panel.SelectRow(c.selectRow);
        }
        QTest::keyClick(p.panel.List(), c.key, c.mods);
        const auto messages = p.Messages();
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].number, std::get<0>(*c.message));
            EXPECT_EQ(messages[0].wParam, std::get<1>(*c.message));
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Playing with Enter does not set this mark; a double click does.
        EXPECT_FALSE(p.panel.ItemChosen());
        // The list's selection is what it was.
        EXPECT_EQ(p.panel.FirstSelectedRow(), c.selectRow);
    }
}

// The main frame turns Alt+F1..Alt+F4 into exercise commands with window shortcuts, which
// act when the key goes down; the card list posts UM_TEST_MODE when it comes up. Whichever
// widget has the focus, one press must toggle a mode once.
struct FramedPanel {
    // Both routes write to the same list: a shortcut adds its mode directly, and the log's handler
    // adds the mode carried by the message. A press handled by both would show up as {2, 2}
    // instead of {2}.
    FramedPanel() {
        panel = new CardListPanel(&frame);
        panel->SetMessageTarget(&log);
        panel->setGeometry(0, 0, 260, 300);
        other = new QLineEdit(&frame);
        other->setGeometry(0, 310, 260, 24);
        for (int mode = 1; mode <= 4; ++mode) {
            // The codes of the function keys are consecutive, so mode 3 gives Key_F1 + 2, which is
            // F3.
            auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_F1 + mode - 1)), &frame);
            shortcut->setContext(Qt::WindowShortcut);
            // Without this a held key would activate the shortcut again on each repeat.
            shortcut->setAutoRepeat(false);
            QObject::connect(shortcut, &QShortcut::activated, &frame,
                             [this, mode] { toggles.push_back(mode); });
        }
        log.onMessage = [this](int number) {
            if (number == IdNumber(EngineMessage::UM_TEST_MODE)) {
                // MessageLog stores the entry before it calls onMessage, so the last entry is the
                // message being handled.
                toggles.push_back(static_cast<int>(log.entries.back().wParam));
            }
        };
        CardListSink& sink = *panel;
        sink.AppendRow({"a", "00:10", 0, 1});
        frame.resize(260, 340);
        frame.show();
        frame.activateWindow();
        // A window shortcut fires only in the active window, so being exposed is not enough here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }
    // The shortcuts' toggles are recorded at once but the list's messages are still queued, so
    // they are delivered first; otherwise a second toggle could be missed.
    std::vector<int> Toggles() {
        QCoreApplication::sendPostedEvents(&log);
        return toggles;
    }

    QWidget frame;
    // Owned by the frame as its child, like the line edit below, so neither is deleted here.
    CardListPanel* panel = nullptr;
    QLineEdit* other = nullptr;
    test::MessageLog log;
    std::vector<int> toggles;  // modes, from the shortcuts and the list's messages
};

TEST(CardListPanel, OnePressOfAnExerciseKeyTogglesItsModeOnce) {
    using Keys = std::function<void(QWidget * focus, Qt::Key key)>;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Keys click = [&](QWidget* w, Qt::Key key) { QTest::keyClick(w, key, alt); };
    // A held key arrives as pairs of release and press events flagged as repeats, ahead of the
    // real release. A list that acted on every release would toggle four times here: three repeats
    // and the final one.
    const Keys held = [&](QWidget* w, Qt::Key key) {
        QTest::keyPress(w, key, alt);
        for (int i = 0; i < 3; ++i) {  // the keyboard's repeat
            QTest::simulateEvent(w, true, key, alt, QString(), /*repeat=*/true);
            QTest::simulateEvent(w, false, key, alt, QString(), /*repeat=*/true);
        }
        QTest::keyRelease(w, key, alt);
    };
    struct Case {
        const char* name;
        bool listFocused;
        Keys keys;
    };
    const std::vector<Case> cases = {
        {"list focused", true, click},
        {"other widget focused", false, click},
        {"list focused, key held", true, held},
        {"other widget focused, key held", false, held},
        {"list focused, Alt let go first", true,
         [&](QWidget* w, Qt::Key key) {
             // With Alt up first, the function key's own release carries no modifier. The press
             // must still count, and only once.
             QTest::keyPress(w, Qt::Key_Alt);
             QTest::keyPress(w, key, alt);
             QTest::keyRelease(w, Qt::Key_Alt, alt);
             QTest::keyRelease(w, key);
         }},
    };
    for (const Case& c : cases) {
        for (int mode = 1; mode <= 4; ++mode) {
            SCOPED_TRACE(std::string(c.name) + ", Alt+F" + std::to_string(mode));
            // Each pair of case and mode gets its own window, so the expected list holds exactly
            // one mode.
            FramedPanel f;
            QWidget* focus = c.listFocused ? static_cast<QWidget*>(f.panel->List()) : f.other;
            focus->setFocus();
            // The keys go to this widget, and the case means nothing if the focus is elsewhere.
            ASSERT_TRUE(focus->hasFocus());
            c.keys(focus, static_cast<Qt::Key>(Qt::Key_F1 + mode - 1));
            EXPECT_EQ(f.Toggles(), (std::vector<int>{mode}));
        }
    }
}

// The signal carries the row and its data, so row 5 must come with 505.
TEST(CardListPanel, EnterPostsTheRowAndItsData) {
    Panel p(6);
    QSignalSpy spy(&p.panel, &CardListPanel::PlayFromCard);
    p.panel.SelectRow(5);
    QTest::keyClick(p.panel.List(), Qt::Key_Return);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0].at(0).toInt(), 5);
    EXPECT_EQ(spy[0].at(1).toInt(), 505);
}

TEST(CardListPanel, DoubleClickPlaysTheRowAndMarksTheChoice) {
    Panel p(6);
    // The first click of a double click chooses the row.
    QTest::mouseClick(p.panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowCenter(3));
    QTest::mouseDClick(p.panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowCenter(3));
    const auto messages = p.Messages();
    ASSERT_FALSE(messages.empty());
    // Only the last message is checked, so others may come before it.
    EXPECT_EQ(messages.back().number, IdNumber(ListMessage::UM_PLAY_FROM_CARD));
    EXPECT_EQ(messages.back().wParam, 3);
    EXPECT_TRUE(p.panel.ItemChosen());
    // The mark outlives the delivery of the message and is dropped on request.
    p.panel.ClearItemChosen();
    EXPECT_FALSE(p.panel.ItemChosen());
}

// The trips view: rows 0 and 4 are trips heading recordings 1-3 and 5; row 6 is in no trip.
// A trip's row stands for its first recording; next and previous go over recording rows.
TEST(CardListPanel, TripRowsStandForTheirFirstRecording) {
    Panel p(0);
    CardListSink& sink = p.panel;
    sink.BeginUpdate();
    sink.Clear();
    // The trip of each row: rows 0 to 3 belong to trip 0, rows 4 and 5 to trip 1, and -1 means no
    // trip.
    const int trip[] = {0, 0, 0, 0, 1, 1, -1};
    for (int row = 0; row < 7; ++row) {
        const bool head = row == 0 || row == 4;
        // A heading carries the data of the recording below it: row 0 gets 501 like row 1, and row
        // 4 gets 505 like row 5.
        sink.AppendRow({"row", "01:00", 1, 500 + row + (head ? 1 : 0), trip[row], head});
    }
    sink.EndUpdate();
    // Next from a heading is its own first recording, so 4 gives 5. From recording 3 it skips
    // heading 4 to reach 5, and from 6 it wraps past heading 0 to 1. Previous from 5 skips heading
    // 4 to reach 3, and stops at 1, the first recording, instead of wrapping.
    const struct {
        int row;
        bool head;
        int playable, next, previous;
    } rows[] = {
        {0, true, 1, 1, 1}, {1, false, 1, 2, 1}, {2, false, 2, 3, 1}, {3, false, 3, 5, 2},
        {4, true, 5, 5, 3}, {5, false, 5, 6, 3}, {6, false, 6, 1, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(p.panel.IsTripRow(r.row), r.head);
        EXPECT_EQ(p.panel.RowTrip(r.row), trip[r.row]);
        EXPECT_EQ(p.panel.PlayableRow(r.row), r.playable);
        EXPECT_EQ(p.panel.NextRow(r.row), r.next);
        EXPECT_EQ(p.panel.PreviousRow(r.row), r.previous);
    }
    // A row past the end reads as being in no trip.
    EXPECT_EQ(p.panel.RowTrip(7), -1);

    // A double click (or Enter) on a trip's row plays its first recording.
    QSignalSpy spy(&p.panel, &CardListPanel::PlayFromCard);
    QTest::mouseClick(p.panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowCenter(4));
    QTest::mouseDClick(p.panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowCenter(4));
    p.panel.SelectRow(0);
    QTest::keyClick(p.panel.List(), Qt::Key_Return);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0].at(0).toInt(), 5);
    EXPECT_EQ(spy[0].at(1).toInt(), 505);
    EXPECT_EQ(spy[1].at(0).toInt(), 1);
    EXPECT_EQ(spy[1].at(1).toInt(), 501);
    const auto messages = p.Messages();
    ASSERT_FALSE(messages.empty());
    // The message names the recording's row, 1, although the selected row is heading 0.
    EXPECT_EQ(messages.back().wParam, 1);

    // In the files view the rules are the plain ones: the next row wraps, the previous one
    // stays at row 0.
    p.Fill(5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_FALSE(p.panel.IsTripRow(row));
        EXPECT_EQ(p.panel.PlayableRow(row), row);
        EXPECT_EQ(p.panel.NextRow(row), (row + 1) % 5);
        EXPECT_EQ(p.panel.PreviousRow(row), std::max(row - 1, 0));
    }
}

// A click on the header switches between the files and the trips; the first title says which.
TEST(CardListPanel, AClickOnTheHeaderSwitchesFilesAndTrips) {
    Panel p(3);
    QSignalSpy spy(&p.panel, &CardListPanel::ListViewChosen);
    QHeaderView* header = p.panel.List()->header();
    const auto title = [&] { return header->model()->headerData(0, Qt::Horizontal).toString(); };
    EXPECT_FALSE(p.panel.TripView());
    EXPECT_EQ(title(), QString::fromUtf8(" \u25B2         Date Time"));
    const QPoint inHeader(40, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, inHeader);
    EXPECT_TRUE(p.panel.TripView());
    EXPECT_EQ(title(), QString::fromUtf8(" \u25BC         Trips"));
    // The right button must not switch. If it did, the left click after it would lead back to the
    // trips and the spy would count three signals.
    QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, inHeader);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, inHeader);
    EXPECT_FALSE(p.panel.TripView());
    EXPECT_EQ(title(), QString::fromUtf8(" \u25B2         Date Time"));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(spy[0].at(0).toBool());
    EXPECT_FALSE(spy[1].at(0).toBool());
    // The rows are the catalogue's to change: the switch leaves them alone.
    EXPECT_EQ(p.panel.RowCount(), 3);
}

TEST(CardListPanel, DoubleClickBelowTheRowsWithoutSelectionDoesNothing) {
    Panel p(2);
    // The point lies in the empty part of the viewport, below the two rows.
    QTest::mouseDClick(p.panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 250));
    EXPECT_TRUE(p.Messages().empty());
    EXPECT_FALSE(p.panel.ItemChosen());
}

TEST(CardListPanel, SelectRowSelectsOnlyItScrollsToItAndFocusesTheList) {
    Panel p(60);
    // Selected beforehand so that the first SelectRow() has something to deselect.
    p.panel.List()->SetItemStates(2, CReportCtrl::RC_ITEM_SELECTED);
    // The order jumps down and up and touches both ends, so the list has to scroll in both
    // directions.
    for (int row : {45, 0, 59, 30}) {
        SCOPED_TRACE(row);
        p.panel.SelectRow(row);
        EXPECT_EQ(p.panel.List()->GetSelectedItems(), (QVector<int>{row}));
        EXPECT_EQ(p.panel.List()->currentIndex().row(), row);
        const QRect shown = p.panel.List()->visualRect(p.panel.List()->model()->index(row, 0));
        EXPECT_TRUE(p.panel.List()->viewport()->rect().contains(shown));
        // The skinned bar is a separate widget and has to follow the list's own scroll position.
        EXPECT_EQ(p.panel.ScrollBar()->value(), p.panel.List()->GetVScrollInfo().position);
        EXPECT_TRUE(p.panel.List()->hasFocus());
    }
    // A row that does not exist gives 0, which no filled row has, since their data starts at 500.
    EXPECT_EQ(p.panel.RowData(99), 0);
}

// The rows of the recordings playing one after another (a trip playing on, auto-next) are
// marked with the playing look, one at a time, and never selected: whatever the user
// selected (clicks, with Ctrl to add a row) stays exactly so, the focused row too.
TEST(CardListPanel, ThePlayingRowHasItsOwnLookAndLeavesTheSelectionAlone) {
    using Before = std::function<void(Panel&)>;
    // The returned function copies the rows and modifiers because it runs later, once the case has
    // its panel.
    const auto click = [](std::vector<int> rows, Qt::KeyboardModifiers mods) {
        return [rows, mods](Panel& p) {
            for (int row : rows) {
                QTest::mouseClick(p.panel.List()->viewport(), Qt::LeftButton, mods,
                                  p.RowCenter(row));
            }
        };
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        const char* name;
        Before before;
        std::vector<int> played;  // rows marked in turn
        QVector<int> selected;    // the user's
    };
    const std::vector<Case> cases = {
        {"nothing selected", [](Panel&) {}, {4, 5, 6}, {}},
        {"the row the user chose, then the next two", click({1}, Qt::NoModifier), {1, 2, 3}, {1}},
        {"rows the user chose around them", click({1, 3, 4}, ctrl), {1, 2, 3}, {1, 3, 4}},
        {"a row the panel selected", [](Panel& p) { p.panel.SelectRow(0); }, {0, 1, 2}, {0}},
        {"the row marked before gives way", [](Panel& p) { p.panel.MarkRow(2); }, {7}, {}},
        {"the user's click between two marks",
         [&](Panel& p) {
             p.panel.MarkRow(2);
             click({5}, Qt::NoModifier)(p);
         },
         {3},
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p(60);
        c.before(p);
        // Read after the user's part and before the marks, so a mark that moved the focused row
        // would show.
        const int focused = p.panel.List()->currentIndex().row();
        for (const int row : c.played) {
            p.panel.MarkRow(row);
        }
        EXPECT_EQ(p.panel.List()->GetSelectedItems(), c.selected);
        EXPECT_EQ(p.panel.List()->currentIndex().row(), focused);
        EXPECT_EQ(p.panel.MarkedRow(), c.played.back());
        EXPECT_TRUE(p.panel.List()->hasFocus());
        // The look: the bar at the left end of the playing row only, and its cells lighter
        // than another row's unless it is selected.
        const QImage shot = p.panel.List()->viewport()->grab().toImage();
        // The first eight rows cover every row marked last in the cases, the furthest being 7.
        for (int row = 0; row < 8; ++row) {
            const QPoint center = p.RowCenter(row);
            const bool playing = row == c.played.back();
            EXPECT_EQ(shot.pixel(0, center.y()) == qRgb(0xFF, 0xA5, 0x00), playing) << row;
            // A selected row is left out because its own colour replaces the lighter one; its bar
            // is still checked above.
            if (!c.selected.contains(row)) {
                // Column 0 is 156 wide, so 100 to the right of its centre falls in the second
                // column: the lighter look must reach the whole row, not just the title.
                EXPECT_EQ(shot.pixel(center.x() + 100, center.y() - 7) == qRgb(0x3C, 0x3C, 0x3C),
                          playing)
                    << row;
            }
        }
    }

    // Stopped: no row plays; a list filled again forgets the row.
    Panel p(10);
    p.panel.MarkRow(3);
    p.panel.MarkRow(-1);
    EXPECT_EQ(p.panel.MarkedRow(), -1);
    p.panel.MarkRow(4);
    // The row count is unchanged and row 4 exists again, so it is the refill itself that drops the
    // mark.
    p.Fill(10);
    EXPECT_EQ(p.panel.MarkedRow(), -1);
}

TEST(CardListPanel, ManyRowsShowTheSkinnedBarAtTheRight) {
    Panel p(60);
    CSkinScrollBar* bar = p.panel.ScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 13);
    // The bar is 13 wide, so its x of 13 is just past its right edge; mapping to the panel's width
    // means it sits flush with the right side.
    EXPECT_EQ(bar->mapTo(&p.panel, QPoint(13, 0)).x(), p.panel.width());
}

}  // namespace
}  // namespace kestro
