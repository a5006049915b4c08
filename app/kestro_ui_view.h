// CKestroUIView: the main window's one view. It owns every control of the window, routes
// button commands, custom window messages and timers through its tables, runs the title
// bar, window dragging and resizing, volume and mute, the decoding-mode label and the
// loading and notice boxes, and lays the window out and paints its background.
//
// Parts of the program that attach later (the playback engine, the list panels, the map,
// the tools) are owned by the view: each fills the reserved entries of the tables with itself
// as the owner and connects to the view's signals with itself as the context, so its entries
// and connections end with it. Until then those entries do nothing. What the view needs to
// know of them it asks them directly (the pane shown alone, whether playback runs).
#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/control_ids.h"
#include "app/dispatch_table.h"
#include "app/key_table.h"
#include "app/notice_boxes.h"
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
class KeyHelpOverlay;
class NoticeBoxes;
class NowPlaying;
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

    CKestroUIView(QWidget* frame, ViewContext context);
    ~CKestroUIView() override;

    // Skins the controls, reads the profile, starts the timers; from then on every size
    // change lays the window out.
    void OnInitialUpdate();
    // Creates the playback engine with its panes and routes playback through it. Before
    // this, playback entries of the tables do nothing.
    void AttachPlayback();
    PlaybackAttachment* Playback() const { return m_playback.get(); }
    // What is playing (app/now_playing.h): made with the view, fed by the playback
    // attachment; the telemetry, the export and the card list follow it.
    NowPlaying& Now() const { return *m_nowPlaying; }
    // Creates the card discovery, the catalogue and the card list panel and routes the
    // drive messages, the category and drive-letter commands and the play-item messages
    // through them. Needs the playback attached (attaches it).
    void AttachCards();
    CardAttachment* Cards() const { return m_cards.get(); }
    // Creates the speed and G-sensor display, its graph painter and the map, and routes the
    // frame reports, the graph and unit commands, the map timer and map-column presses
    // through them. Needs the playback attached (attaches it).
    void AttachTelemetry();
    TelemetryAttachment* Telemetry() const { return m_telemetry.get(); }
    // Creates the backup, capture and manual tools and routes the backup and manual buttons
    // and the capture message to them. Needs the cards attached (attaches them).
    void AttachTools();
    ToolsAttachment* Tools() const { return m_tools.get(); }
    bool LayoutReady() const { return m_layoutReady; }
    // The viewer's profile (settings file).
    Profile& UserProfile() const { return *m_profile; }

    // The tables. A part that attaches fills its reserved entries with itself as the owner.
    MessageTable& Messages() { return m_messages; }
    CommandTable& Commands() { return m_commands; }
    TimerActions& TimerEntries() { return m_timerActions; }
    TimerTable& Timers() { return *m_timers; }

    // Runs the command of a control id or shortcut; unknown ids do nothing.
    void OnCommand(IdNumber id);
    // The frame was maximised or restored (by the title bar or by the window system): the
    // maximise button shows the matching face.
    void OnFrameMaximized(bool maximized);

    // The loading box (while the card is scanned and loaded).
    void ShowLoadingBox();
    void CloseLoadingBox();
    // A notice box with `text` at once (closed by its owner or ViewTimer::CloseNotice).
    void ShowNotice(const QString& text);
    // A notice box with `text` that closes itself after `length` (through
    // ViewTimer::CloseNotice); playback and the user's input carry on meanwhile. Ignored
    // while another notice box is up.
    void ShowPassingNotice(const QString& text,
                           std::chrono::milliseconds length = NoticeBoxes::kTimedNoticeLength);
    // Closes whatever notice box is up (see NoticeBoxes::DismissNotice).
    void DismissNotice();
    // The timed notice: `text` is kept and ViewTimer::ShowNotice shows it for five seconds; a text
    // given before the timer fires replaces an earlier one.
    void GiveNotice(const QString& text);
    // The text of the last notice shown or given.
    const QString& NoticeText() const { return m_noticeText; }
    NoticeBoxes& Boxes() { return *m_boxes; }

    // Lays the window out again for the current pane choice (the panes rebuilt again).
    void Relayout();
    // Moves the four video panes to `panes` (the pane shown alone changed); the video area
    // and the other controls stay.
    void PlacePanes(const std::array<EdgeRect, 4>& panes);
    // Shows or hides every video pane.
    void ShowVideoPanes(bool shown);
    // The video area alone on the whole screen (key F; Esc leaves): the frame goes full
    // screen, every control but the panes is hidden and the panes fill the window. Leaving
    // brings back the frame's state and the controls hidden on entering.
    void SetVideoFullScreen(bool fullScreen);
    bool VideoFullScreen() const { return m_videoFullScreen; }
    // The key help over the window (key ?); null until first shown.
    KeyHelpOverlay* KeyHelp() const { return m_keyHelp; }

    QWidget* Control(ControlId id) const;
    CBitmapButtonEx* Button(ControlId id) const;
    CMySliderCtrl* Slider(ControlId id) const;
    CTabCtrlEx* Tab() const;
    QLabel* Label(ControlId id) const;

    // The layout last applied (the panes as last placed).
    const ViewLayout& CurrentLayout() const { return m_layout; }
    const EdgeRect& VideoArea() const { return m_layout.videoArea; }
    // Exactly the pixels of the video area as the user sees them: the panes' pictures
    // (mirrored and zoomed as shown) and the background where no pane stands.
    QImage GrabVideoArea();

    // The window's own state.
    UiLanguage Language() const { return m_language; }
    const QStringList& CardFolders() const { return m_cardFolders; }
    bool IsClosing() const { return m_isClosing; }
    // The view has stopped its workers for good (the quit question was answered with OK).
    bool TornDown() const { return m_tornDown; }
    bool IsMaximized() const { return m_isMaximized; }
    // The list panel shown: the tab control's selection, 0 card list, 1 PC list.
    int VisibleTab() const;
    // Shows tab `tab` (0 the card list, 1 the PC list) as a click on it would.
    void ShowTab(int tab);
    // The decoding mode the S/W label shows; the decoders take it when they are prepared.
    bool SoftwareDecode() const { return m_softwareDecode; }
    // The drive watcher's events (rescan, quit).
    DriveWatchEvents& DriveWatch() { return m_driveWatch; }
    OutputVolume& Volume() { return m_outputVolume; }
    const VolumeMute& Mute() const { return m_volumeMute; }

  signals:
    // The controls have their pictures (initial update).
    void initialUpdateDone();
    // Every layout, after the controls have moved: the panes, the list panels and the map
    // follow.
    void layoutApplied(const ViewLayout& layout);
    // The video area's mouse, in the view's client coordinates.
    void videoDoubleClicked(QPoint point);
    void videoRightButtonReleased(QPoint point);
    void videoWheelTurned(QPoint point, int angleDelta);
    // The seek slider was dragged or clicked: code 5 thumb track, 4 released.
    void seekSliderScrolled(int code, int position);
    // A click on the other tab: before the tab control changes (with the tab shown now),
    // and after it (with the new tab).
    void tabChanging(int current);
    void tabChanged(int current);
    // A press on the background of the map column.
    void mapColumnPressed(QPoint point);
    // A left press on the background elsewhere (the graph panel lies there).
    void backgroundPressed(QPoint point);
    // The tools: UM_CAPTURE (capture button, F10 in the card list), the backup button and
    // the manual button.
    void captureRequested();
    void backupRequested();
    void manualRequested();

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
    // A recording plays and is not paused.
    bool PlayingUnpaused();

    void OnMaximiseRestore();
    void OnCloseButton();
    void OnMute();
    void OnVolumeScroll(int code, int position);
    // The keys Up and Down: one page of the volume slider (`pages` +1 or -1).
    void OnVolumeStep(int pages);
    // Esc: leaves the full-screen video area, else clears the clip export's marks.
    void OnEscape();
    void OnDecodeModeClicked();
    void OnTabSelChanged(int current);
    void SetMuteFaces(bool muted);
    void Teardown();

    const UiLanguage m_language;
    const QStringList m_cardFolders;
    QWidget* const m_mainFrame;

    // Window state.
    bool m_isMaximized = false;
    bool m_isClosing = false;
    bool m_noticePaused = false;                           // the timed notice paused playback
    bool m_askingToQuit = false;                           // the quit question is up
    bool m_videoFullScreen = false;                        // the video area fills the screen
    bool m_frameWasMaximized = false;                      // the frame's state before full screen
    std::vector<QPointer<QWidget>> m_hiddenForFullScreen;  // shown again on leaving
    QPoint m_lastMousePoint;
    bool m_softwareDecode = true;
    QString m_noticeText;
    DriveWatchEvents m_driveWatch;
    OutputVolume m_outputVolume;
    VolumeMute m_volumeMute{m_outputVolume};

    std::map<ControlId, QWidget*> m_controls;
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
    // What is playing: goes after every attachment (they connect to it).
    std::unique_ptr<NowPlaying> m_nowPlaying;
    // The attachments. The view's destructor lets them go in reverse order: the tools
    // first (a running backup is cancelled and its thread joined), the telemetry (it reads
    // the engine's store and the lists), then the cards (their workers end while the engine
    // exists), then the playback, stopping the engine while everything it uses still
    // exists. Their table entries and connections end with each of them.
    std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter> m_playback;
    std::unique_ptr<CardAttachment, CardAttachmentDeleter> m_cards;
    std::unique_ptr<TelemetryAttachment, TelemetryAttachmentDeleter> m_telemetry;
    std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter> m_tools;
    // The keys of the key table (app/key_table.h) to the command table, whichever child has
    // the focus.
    std::unique_ptr<KeyTable> m_keys;
    KeyHelpOverlay* m_keyHelp = nullptr;  // a child of the view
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
