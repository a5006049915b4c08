// CKestroUIView: the main window's one view. It owns every control of the window, routes
// button commands, custom window messages and timers through its tables, runs the title
// bar, window dragging and resizing, volume and mute, the decoding-mode label and the
// loading and notice boxes, and lays the window out and paints its background.
//
// Parts of the program that attach later (the playback engine, the list panels, the map,
// the drive watcher) fill the reserved entries of the tables and the hooks below; until
// then those entries do nothing.
#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/dispatch_table.h"
#include "app/view_layout.h"
#include "platform/drive_watch_events.h"
#include "platform/ui_language.h"
#include "platform/volume_control.h"
#include "platform/window_message.h"

class QImage;
class QLabel;

namespace kestro {

class CBitmapButtonEx;
class CardAttachment;
// Deletes the card attachment where its type is complete.
struct CardAttachmentDeleter {
    void operator()(CardAttachment* attachment) const;
};
class CMySliderCtrl;
class CTabCtrlEx;
class NoticeBoxes;
class NotifyLabel;
class PlaybackAttachment;
// Deletes the playback attachment where its type is complete (the engine's headers stay
// out of the view).
struct PlaybackAttachmentDeleter {
    void operator()(PlaybackAttachment* attachment) const;
};
class Profile;
class TelemetryAttachment;
// Deletes the telemetry attachment where its type is complete.
struct TelemetryAttachmentDeleter {
    void operator()(TelemetryAttachment* attachment) const;
};
class ToolsAttachment;
// Deletes the tools attachment where its type is complete.
struct ToolsAttachmentDeleter {
    void operator()(ToolsAttachment* attachment) const;
};
class WindowMover;

struct ViewContext {
    UiLanguage language = kLanguageOther;
    QStringList cardFolders;     // --card folders, for the drive discovery
    Profile* profile = nullptr;  // null: the user's profile
};

class CKestroUIView : public QWidget {
    Q_OBJECT

  public:
    using MessageTable = DispatchTable<intptr_t, intptr_t>;
    using CommandTable = DispatchTable<>;
    using TimerActions = DispatchTable<>;

    // Connections to the parts that attach later. Each may stay empty.
    struct Hooks {
        std::function<bool()> playbackRunning;        // decoding and sound threads run
        std::function<void()> holdOutput;             // the decoder holds its pictures (layouts)
        std::function<int()> selectedChannel;         // the pane shown alone, -1 all four
        std::function<void()> initialUpdate;          // the controls have their pictures
        std::function<void()> recreatePaneRenderers;  // panes rebuilt at their new sizes
        std::function<void()> clearVideoPanes;        // panes grey while loading
        std::function<void(const ViewLayout&)> layoutChanged;  // list panel, map, graph
        std::function<void(int code, int position)> seekScroll;
        std::function<void(int current, bool* cancel)> tabSelChanging;
        std::function<void(int current)> tabSelChanged;
        std::function<void(QPoint)> mapPress;  // background press in the map column
        // The video area's mouse: double click, right button up, wheel (client coordinates).
        std::function<void(QPoint)> doubleClick;
        std::function<void(QPoint)> rightButtonUp;
        std::function<void(QPoint, int angleDelta)> mouseWheel;
        std::function<int()> cardListRowCount;  // rows of the card list
        std::function<void()> selectFirstCardRow;
        std::function<void()> setCardListsReady;  // lists usable after an enumeration
        std::function<void(int visibleTab)> showVisiblePanel;
        std::function<bool()> startDriveWatcher;  // false: the thread could not start
        std::function<void()> teardownEngine;     // stop threads, close devices, free buffers
        // The tools that attach later: capture (UM_CAPTURE), backup (1059), manual (1004).
        std::function<void()> capture;
        std::function<void()> backup;
        std::function<void()> manual;
    };

    CKestroUIView(QWidget* frame, ViewContext context);
    ~CKestroUIView() override;

    // Skins the controls, reads the profile, starts the timers; from then on every size
    // change lays the window out.
    void OnInitialUpdate();
    // Creates the playback engine with its panes and routes playback through it. Before
    // this, playback entries of the tables do nothing.
    void AttachPlayback();
    PlaybackAttachment* Playback() const { return m_playback.get(); }
    // Creates the card discovery, the catalogue and the card list panel and routes the
    // drive messages, the category and drive-letter commands and the play-item messages
    // through them. Needs the playback attached; before this those entries do nothing.
    void AttachCards();
    CardAttachment* Cards() const { return m_cards.get(); }
    // Creates the speed and G-sensor display, its graph painter and the map, and routes the
    // frame reports, the graph and unit commands, the map timer and map-column presses
    // through them. Needs the playback attached (attaches it).
    void AttachTelemetry();
    TelemetryAttachment* Telemetry() const { return m_telemetry.get(); }
    // Creates the backup, capture and manual tools and routes commands 1059, 1004 and the
    // capture message to them. Needs the cards attached (attaches them).
    void AttachTools();
    ToolsAttachment* Tools() const { return m_tools.get(); }
    bool LayoutReady() const { return m_layoutReady; }

    MessageTable& Messages() { return m_messages; }
    CommandTable& Commands() { return m_commands; }
    TimerActions& TimerEntries() { return m_timerActions; }
    TimerTable& Timers() { return *m_timers; }
    // `observer` runs for every message `number` before the entry's own handler (a part
    // that only follows a message another part handles).
    void ObserveMessage(int number, MessageTable::Handler observer);
    void ClearMessageObservers(int number);

    // Runs the command of a control id or shortcut; unknown ids do nothing.
    void OnCommand(int id);
    // The frame was maximised or restored (by the title bar or by the window system): the
    // maximise button shows the matching face.
    void OnFrameMaximized(bool maximized);

    // Operations for the rest of the program.
    void ShowLoadingBox();
    void CloseLoadingBox();
    void ShowNoticeBox();  // shows m_noticeText
    // End of an enumeration: first row selected, panels, category buttons, panes.
    void OnEndOfEnumeration();
    // Lays the window out again for the current channel choice (timer 1001 restarted).
    void Relayout();
    NoticeBoxes& Boxes() { return *m_boxes; }

    QWidget* Control(int id) const;
    CBitmapButtonEx* Button(int id) const;
    CMySliderCtrl* Slider(int id) const;
    CTabCtrlEx* Tab() const;
    QLabel* Label(int id) const;

    // The layout last applied.
    const ViewLayout& CurrentLayout() const { return m_layout; }

    // The tools: UM_CAPTURE, the backup button 1059 and the manual button 1004 each come
    // here (and on to the tool's hook once one is attached).
    void OnCapture();
    void OnBackup();
    void OnManual();
    // Exactly the pixels of the video area as the user sees them: the panes' pictures
    // (mirrored and zoomed as shown) and the background where no pane stands.
    QImage GrabVideoArea();

    const UiLanguage m_language;
    const QStringList m_cardFolders;
    QWidget* const m_mainFrame;
    Hooks m_hooks;

    // Window state.
    int m_isMaximized = 0;
    bool m_isClosing = false;
    QPoint m_lastMousePoint;
    // Lists: the one the current recording came from, the one shown (0 card, 1 PC).
    uint8_t m_activeList = 0;
    uint8_t m_visibleTab = 0;
    // Decoding mode of the S/W label, read when the decoders are prepared.
    std::atomic<bool> m_softwareDecode{true};
    QString m_noticeText;
    // Category highlighted: 0 all, 1 driving, 2 event, 3 parking, 4 none.
    int m_categoryButton = 4;
    bool m_cardVideoReady = false;
    // Video area and panes of the last layout (the pane shown alone comes from the
    // selectedChannel hook).
    EdgeRect m_videoArea;
    std::array<EdgeRect, 4> m_paneRect;
    // The drive watcher's events (rescan, quit).
    DriveWatchEvents m_driveWatch;
    OutputVolume m_outputVolume;
    VolumeMute m_volumeMute{m_outputVolume};

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void CreateControls();
    void BuildTables();
    void ApplyLayout();
    void OnTimer(int id);

    void OnMaximiseRestore();
    void OnCloseButton();
    void OnMute();
    void OnVolumeScroll(int code, int position);
    void OnDecodeModeClicked();
    void OnTabSelChanged(int current);
    void SetMuteFaces(bool muted);
    void Teardown();

    std::map<int, QWidget*> m_controls;
    MessageTable m_messages;
    CommandTable m_commands;
    TimerActions m_timerActions;
    std::unique_ptr<TimerTable> m_timers;
    std::unique_ptr<NoticeBoxes> m_boxes;
    std::unique_ptr<WindowMover> m_mover;
    std::unique_ptr<Profile> m_ownProfile;
    Profile* m_profile = nullptr;
    ViewLayout m_layout;
    QList<QPixmap> m_tabPictures;  // card symbol, PC symbol
    bool m_layoutReady = false;
    bool m_tornDown = false;
    std::map<int, std::vector<MessageTable::Handler>> m_messageObservers;
    // The attachments go in reverse order: the tools first (a running backup is cancelled
    // and its thread joined), the telemetry (it reads the engine's store and the lists),
    // then the cards (their workers end while the engine exists), then the
    // playback, stopping the engine while everything it uses still exists.
    std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter> m_playback;
    std::unique_ptr<CardAttachment, CardAttachmentDeleter> m_cards;
    std::unique_ptr<TelemetryAttachment, TelemetryAttachmentDeleter> m_telemetry;
    std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter> m_tools;
};

// Made in card_attachment.cpp.
std::unique_ptr<CardAttachment, CardAttachmentDeleter> CreateCardAttachment(CKestroUIView& view);

// Made in telemetry_attachment.cpp.
std::unique_ptr<TelemetryAttachment, TelemetryAttachmentDeleter> CreateTelemetryAttachment(
    CKestroUIView& view, Profile& profile);

// Made in tools_attachment.cpp.
std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter> CreateToolsAttachment(CKestroUIView& view);

// Made in playback_attachment.cpp.
std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter> CreatePlaybackAttachment(
    CKestroUIView& view);

}  // namespace kestro
