/*
 * Runs the content of the main window: it creates the controls from the control table, lays them
 * out, paints what lies behind them and routes input. Clicks and keys arrive in OnCommand, posted
 * messages in event() and timer ticks in OnTimer; each looks up its number in a table whose
 * entries are handled here or reserved for an attachment. Playback, cards, telemetry and tools are
 * attached before OnInitialUpdate, and m_layoutReady holds back layout until that has run.
 * Quitting passes through OnCloseButton to Teardown, which ends the tools before the playback
 * engine.
 */
#include "app/kestro_ui_view.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/exit_box.h"
#include "app/form101.h"
#include "app/key_help_overlay.h"
#include "app/notice_boxes.h"
#include "app/notify_label.h"
#include "app/now_playing.h"
#include "app/playback_attachment.h"
#include "app/tools_attachment.h"
#include "app/view_messages.h"
#include "app/view_painting.h"
#include "app/view_texts.h"
#include "app/window_mover.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/list_messages.h"
#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/bitmap_resource.h"
#include "controls/my_slider_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/ui_font.h"
#include "media/engine_messages.h"
#include "media/ui/video_pane.h"
#include "platform/profile.h"

namespace kestro {

namespace {

constexpr uint32_t kTabPictureKeyBgr = 0x454545;

// All three colour groups are set because the frame is disabled while a notice blocks input, and
// its children then draw with the Disabled colours. The brush shows only where fillBackground is
// true.
void SetColors(QWidget* widget, QColor text, QColor brush, bool fillBackground) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Window, brush);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(fillBackground);
}

}  // namespace

// Leaves the controls created and the tables filled, but without pictures, fonts or layout; those
// wait for OnInitialUpdate. The notice boxes are made before CreateControls, because the event
// filter installed there asks them whether a box is shown.
CKestroUIView::CKestroUIView(QWidget* frame, ViewContext context)
    : QWidget(frame),
      m_language(context.language),
      m_cardFolders(context.cardFolders),
      m_mainFrame(frame),
      m_timers(std::make_unique<TimerTable>([this](int id) { OnTimer(id); })),
      m_mover(std::make_unique<WindowMover>(frame)),
      m_profile(context.profile) {
    m_nowPlaying = std::make_unique<NowPlaying>();
    // A view made without a profile owns one itself, so m_profile can be dereferenced in
    // AttachTelemetry without a test.
    if (!m_profile) {
        m_ownProfile = std::make_unique<Profile>();
        m_profile = m_ownProfile.get();
    }
    // Lets mouseMoveEvent run with no button held, which the resize cursor over the corner depends
    // on.
    setMouseTracking(true);
    m_boxes = std::make_unique<NoticeBoxes>(this, frame);
    // A timed notice pauses what plays and leaves a stopped or paused recording as it is;
    // at its end what it paused plays on.
    connect(m_boxes.get(), &NoticeBoxes::pauseRequested, this, [this] {
        // The Play command toggles between playing and paused, so it is sent only to a recording
        // that runs; a paused one would be started by it. The flag records that this pause is the
        // notice's own.
        m_noticePaused = PlayingUnpaused();
        if (m_noticePaused) {
            OnCommand(ControlId::Play);
        }
    });
    connect(m_boxes.get(), &NoticeBoxes::resumeRequested, this, [this] {
        // exchange() clears the flag whatever the rest of the test says, so one pause is undone at
        // most once. The recording must still be playing and paused; if it was resumed meanwhile,
        // another Play would pause it again.
        if (std::exchange(m_noticePaused, false) && m_playback && m_playback->engine().playing() &&
            m_playback->state().m_paused) {
            OnCommand(ControlId::Play);
        }
    });
    connect(m_boxes.get(), &NoticeBoxes::inputBlocked, this,
            [this](bool block) { m_mainFrame->setEnabled(!block); });
    CreateControls();
    BuildTables();
    m_keys = std::make_unique<KeyTable>(this, [this](IdNumber command) { OnCommand(command); });
}

CKestroUIView::~CKestroUIView() {
    // Does nothing when OnCloseButton has already run it; otherwise the tools and the engine end
    // here.
    Teardown();
    // Each goes with its table entries and connections; the others ask the view for it and
    // find none from the moment it starts to go.
    m_telemetry.reset();
    m_cards.reset();
    // Last, because the card and telemetry attachments were built on a view that already had its
    // playback.
    m_playback.reset();
}

// ---- Controls ---------------------------------------------------------------------------

void CKestroUIView::CreateControls() {
    // Walks the table from lowest to topmost, since each new child lies above its earlier
    // siblings. The drive-letter buttons are made after the loop and so lie above all of these,
    // until OnInitialUpdate raises the window buttons and the category strip.
    for (const ControlSpec& spec : MainWindowControls()) {
        QWidget* widget = nullptr;
        switch (spec.kind) {
            case ControlKind::Button: {
                auto* button = new CBitmapButtonEx(this, ToInt(spec.id));
                connect(button, &QAbstractButton::clicked, this,
                        [this, id = spec.id] { OnCommand(id); });
                widget = button;
                break;
            }
            case ControlKind::Slider: {
                auto* slider = new CMySliderCtrl(this, ToInt(spec.id));
                widget = slider;
                break;
            }
            case ControlKind::Tab:
                widget = new CTabCtrlEx(this, ToInt(spec.id));
                break;
            case ControlKind::VideoPane:
                // The pointer passes through the panes to the view, which zooms the video
                // area and drags the window.
                widget = new VideoPane(this);
                widget->setAttribute(Qt::WA_TransparentForMouseEvents);
                break;
            case ControlKind::Label:
                // Only these two labels react to the mouse, so they alone are NotifyLabels. The
                // others let the pointer through to the view, where a press can move the window.
                if (spec.id == ControlId::Title || spec.id == ControlId::DecodeMode) {
                    widget = new NotifyLabel(spec.id, this);
                } else {
                    widget = new QLabel(this);
                    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
                }
                static_cast<QLabel*>(widget)->setText(QString::fromUtf8(spec.text));
                break;
            case ControlKind::Picture:
                widget = new QLabel(this);
                widget->setAttribute(Qt::WA_TransparentForMouseEvents);
                break;
        }
        widget->setObjectName(QString::number(ToInt(spec.id)));
        widget->resize(spec.size);
        // Lets eventFilter swallow this control's tooltips while a box is shown. The drive-letter
        // buttons below have no tooltip and get no filter.
        widget->installEventFilter(this);
        m_controls[spec.id] = widget;
    }
    for (int letter = 0; letter < kDriveLetterCount; ++letter) {
        const ControlId id = DriveLetterControl(letter);
        auto* button = new CBitmapButtonEx(this, ToInt(id));
        button->setObjectName(QString::number(ToInt(id)));
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        m_controls[id] = button;
    }

    // The cast relies on the Label case above having made a NotifyLabel for the title; the same
    // holds for DecodeMode below.
    auto* title = static_cast<NotifyLabel*>(Control(ControlId::Title));
    connect(title, &NotifyLabel::Pressed, this,
            [this](QPoint global) { m_mover->Press(global, WindowMover::Mode::Move); });
    connect(title, &NotifyLabel::Dragged, this, [this](QPoint global) { m_mover->Drag(global); });
    connect(title, &NotifyLabel::Released, this, [this] { m_mover->Release(); });
    connect(title, &NotifyLabel::DoubleClicked, this, [this] { OnCommand(ControlId::Maximise); });
    connect(static_cast<NotifyLabel*>(Control(ControlId::DecodeMode)), &NotifyLabel::Clicked, this,
            &CKestroUIView::OnDecodeModeClicked);

    connect(Slider(ControlId::Volume), &CMySliderCtrl::HScroll, this,
            &CKestroUIView::OnVolumeScroll);
    connect(Slider(ControlId::Seek), &CMySliderCtrl::HScroll, this,
            &CKestroUIView::seekSliderScrolled);
    connect(Tab(), &CTabCtrlEx::SelChanging, this,
            [this](int current, bool*) { emit tabChanging(current); });
    connect(Tab(), &CTabCtrlEx::SelChanged, this, &CKestroUIView::OnTabSelChanged);
}

QWidget* CKestroUIView::Control(ControlId id) const {
    // find() rather than operator[], which would add a null entry for an unknown id.
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CBitmapButtonEx* CKestroUIView::Button(ControlId id) const {
    // Null for an unknown id and also for a control of another kind, because qobject_cast checks
    // the class. Slider() and Tab() behave the same way.
    return qobject_cast<CBitmapButtonEx*>(Control(id));
}

CMySliderCtrl* CKestroUIView::Slider(ControlId id) const {
    return qobject_cast<CMySliderCtrl*>(Control(id));
}

CTabCtrlEx* CKestroUIView::Tab() const {
    return qobject_cast<CTabCtrlEx*>(Control(ControlId::Tab));
}

QLabel* CKestroUIView::Label(ControlId id) const {
    // Also finds the picture controls, which are plain QLabels; OnInitialUpdate uses that to set
    // their pixmaps.
    return qobject_cast<QLabel*>(Control(id));
}

// ---- Initial update -------------------------------------------------------------------

void CKestroUIView::AttachPlayback() {
    // Each Attach function creates its part once and first attaches what that part builds on:
    // tools bring in cards, and cards and telemetry bring in playback. Repeated calls and calls in
    // another order are therefore harmless.
    if (!m_playback) {
        m_playback = CreatePlaybackAttachment(*this);
    }
}

void CKestroUIView::AttachCards() {
    AttachPlayback();
    if (!m_cards) {
        m_cards = CreateCardAttachment(*this);
    }
}

void CKestroUIView::AttachTelemetry() {
    AttachPlayback();
    if (!m_telemetry) {
        m_telemetry = CreateTelemetryAttachment(*this, *m_profile);
    }
}

void CKestroUIView::AttachTools() {
    AttachCards();
    if (!m_tools) {
        m_tools = CreateToolsAttachment(*this);
    }
}

void CKestroUIView::Relayout() {
    // Before the initial update the request is dropped, not lost: OnInitialUpdate ends with a
    // layout of its own.
    if (m_layoutReady) {
        ApplyLayout();
    }
}

void CKestroUIView::OnInitialUpdate() {
    // m_layoutReady doubles as the mark that this has run. A second pass would insert the tabs
    // again and start the workers again.
    if (m_layoutReady) {
        return;  // once
    }
    m_isMaximized = false;
    Tab()->setFont(TahomaPointFont(FontPointsForControl(ControlId::Tab)));

    for (const ControlId id : {ControlId::Minimise, ControlId::Maximise, ControlId::Close,
                               ControlId::Manual, ControlId::CategoryStrip}) {
        Control(id)->raise();
    }

    // Labels: fonts, colours, first texts, alignment.
    for (const ControlSpec& spec : MainWindowControls()) {
        if (spec.kind != ControlKind::Label) {
            continue;
        }
        auto* label = Label(spec.id);
        // A size of 0 means that the control has no font of its own and keeps the inherited one.
        if (const int points = FontPointsForControl(spec.id)) {
            label->setFont(TahomaPointFont(points));
        }
        if (const auto colors = ColorsForControl(spec.id)) {
            // A control with a brush but no text colour gets white, which is 0xFFFFFF in either
            // byte order.
            SetColors(label, ColorFromBgr(colors->text.value_or(0xFFFFFF)),
                      ColorFromBgr(colors->brush), true);
        }
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        if (spec.id == ControlId::SpeedValue || spec.id == ControlId::GraphScale ||
            spec.id == ControlId::DecodeMode || spec.id == ControlId::Codec ||
            spec.id == ControlId::Zoom || spec.id == ControlId::PlaySpeed) {
            align = Qt::AlignCenter;  // the small labels sit centred in their boxes
        } else if (spec.id == ControlId::GX || spec.id == ControlId::GY ||
                   spec.id == ControlId::GZ) {
            align = Qt::AlignRight | Qt::AlignVCenter;
        }
        label->setAlignment(align);
    }
    Label(ControlId::PlaySpeed)->setText(QStringLiteral("1.0x"));
    Label(ControlId::Zoom)->setText(QStringLiteral("100%"));
    Label(ControlId::GraphScale)->setText(QStringLiteral("0"));
    Label(ControlId::DecodeMode)->setText(QStringLiteral("S/W"));
    Label(ControlId::Codec)->setText(QStringLiteral("H264"));

    // Tab pictures: the card symbol and the PC symbol, tab 0 and tab 1, no texts.
    m_tabPictures = {LoadBitmapResource(Picture::TabCard, kTabPictureKeyBgr),
                     LoadBitmapResource(Picture::TabPc, kTabPictureKeyBgr)};
    Tab()->SetImageList(m_tabPictures);
    Tab()->InsertItem(0, QString(), 0);
    Tab()->InsertItem(1, QString(), 1);

    // Pictures of buttons and picture controls.
    for (const ControlSpec& spec : MainWindowControls()) {
        if (spec.kind == ControlKind::Button) {
            auto* button = Button(spec.id);
            button->LoadBitmaps(spec.normal, spec.pressed);
            button->SetHoverBitmap(spec.hover);
            button->SizeToContent();
        } else if (spec.kind == ControlKind::Picture) {
            auto* picture = Label(spec.id);
            picture->setPixmap(LoadBitmapResource(spec.normal));
            picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
    }
    // Comes after the loop above, which loads the table's pictures; emitted earlier, the unit
    // button would be set back to its first picture.
    emit initialUpdateDone();  // the unit button shows the stored unit
    for (int letter = 0; letter < kDriveLetterCount; ++letter) {
        const ControlId id = DriveLetterControl(letter);
        // Never null here, since the id comes from DriveLetterControl and FindControl knows each
        // of those.
        const ControlSpec* spec = FindControl(id);
        Button(id)->LoadBitmaps(spec->normal, spec->pressed);
        Button(id)->SetHoverBitmap(spec->hover);
        Button(id)->SizeToContent();
        Button(id)->hide();
    }

    // Tooltips in the user's language.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, ColorFromBgr(0x242424));
    tips.setColor(QPalette::ToolTipText, ColorFromBgr(0xFCFCFC));
    // Palette and font of QToolTip belong to the whole application, so other windows' tooltips
    // change with them.
    QToolTip::setPalette(tips);
    QToolTip::setFont(TahomaPointFont(8));
    for (const ControlSpec& spec : MainWindowControls()) {
        const QString tip = TooltipText(spec);
        if (!tip.isEmpty()) {
            Control(spec.id)->setToolTip(tip);
        }
    }

    auto* volume = Slider(ControlId::Volume);
    volume->SetRange(0, 100);
    volume->SetPos(OutputVolume::PositionForWord(m_outputVolume.Word()));
    auto* seek = Slider(ControlId::Seek);
    // Keeps the slider's present maximum and only makes the range start at 0.
    seek->SetRange(0, seek->GetRangeMax());
    seek->SetPageSize(5);
    for (const ControlId id : {ControlId::Volume, ControlId::Seek}) {
        Slider(id)->SetBackgroundColor(ColorFromBgr(ColorsForControl(id)->brush));
    }

    // Workers that do not start are reported, but start-up goes on and the window stays usable.
    if (m_cards && !m_cards->StartWorkers()) {
        QMessageBox::information(this, QStringLiteral("Kestro"), ViewTexts::Error());
    }
    // The first scan waits for a timer, so it begins from the event loop and not inside start-up.
    m_timers->SetTimer(ViewTimer::FirstScan, 100);
    // From here resizeEvent and Relayout do real work; controls, pictures and tabs must all be in
    // place by now.
    m_layoutReady = true;
    ApplyLayout();
    m_timers->SetTimer(ViewTimer::MapPage, 1000);
}

// ---- Tables -----------------------------------------------------------------------------

void CKestroUIView::BuildTables() {
    using enum CardMessage;
    using enum EngineMessage;
    using enum ViewMessage;
    using enum ListMessage;
    // Messages handled here.
    m_messages.Add(UM_RESCAN_DRIVES, [this](intptr_t, intptr_t) { m_driveWatch.SetRescan(); });
    m_messages.Add(UM_SCAN_STARTED, [this](intptr_t, intptr_t) { ShowLoadingBox(); });
    m_messages.Add(UM_ENUM_STARTED, [this](intptr_t, intptr_t) { ShowLoadingBox(); });
    // An empty action marks a number as known with nothing to do, unlike Reserve(), which keeps
    // the place for another part to fill in.
    m_messages.Add(UM_READER_NOTE, {});
    m_messages.Add(UM_PLAYBACK_ENDED, [this](intptr_t w, intptr_t) {
        // A nonzero first value asks for the next recording. Killing the timer before setting it
        // starts the 100 ms afresh, so two such messages in quick succession lead to one
        // UM_PLAY_NEXT.
        if (w != 0) {
            m_timers->KillTimer(EngineTimer::PlayNext);
            m_timers->SetTimer(EngineTimer::PlayNext, 100);
        }
    });
    m_messages.Add(UM_SHOW_NOTICE,
                   [this](intptr_t, intptr_t) { m_boxes->ShowTimedNotice(m_noticeText); });
    m_messages.Add(UM_CLOSE_NOTICE, [this](intptr_t, intptr_t) { m_boxes->CloseNotice(); });
    m_messages.Add(UM_CAPTURE, [this](intptr_t, intptr_t) { emit captureRequested(); });
    for (const int number : kIgnoredMessages) {
        m_messages.Add(number, {});
    }
    // Reserved for the drive watcher, the playback engine, the list panels, the telemetry,
    // the capture and the exercise modes.
    for (const IdNumber number : std::initializer_list<IdNumber>{
             UM_DRIVES_FOUND, UM_ENUM_DONE, UM_PLAY_FROM_CARD, UM_PLAY_FROM_PC, UM_TELEMETRY,
             UM_PLAY_ITEM, UM_PLAY_PREV, UM_PLAY_NEXT, UM_SEEK_RESET, UM_SEEK_POS, UM_START_READER,
             UM_START_DECODER, UM_GRAPH_REFRESH, UM_AUDIO_START, UM_AUDIO_KICK, UM_STEP_SHOWN,
             UM_NEXT_RECORDING, UM_SEEK_INTO_FAILED, UM_TEST_MODE}) {
        // A reserved number has no action yet; the attachment that owns the work supplies it. A
        // new message for an attachment needs its place here.
        m_messages.Reserve(number);
    }

    // Commands handled here.
    m_commands.Add(ControlId::Minimise, [this] { m_mainFrame->showMinimized(); });
    m_commands.Add(ControlId::Maximise, [this] { OnMaximiseRestore(); });
    m_commands.Add(ControlId::Close, [this] { OnCloseButton(); });
    m_commands.Add(ControlId::Mute, [this] { OnMute(); });
    m_commands.Add(ShortcutCommand::VolumeUp, [this] { OnVolumeStep(1); });
    m_commands.Add(ShortcutCommand::VolumeDown, [this] { OnVolumeStep(-1); });
    m_commands.Add(ShortcutCommand::FullScreen, [this] { SetVideoFullScreen(!m_videoFullScreen); });
    m_commands.Add(ShortcutCommand::Escape, [this] { OnEscape(); });
    m_commands.Add(ShortcutCommand::KeyHelp, [this] {
        // Made on the first use as a child of the view and then reused, so resizeEvent has to
        // allow for a null pointer.
        if (!m_keyHelp) {
            m_keyHelp = new KeyHelpOverlay(this);
        }
        m_keyHelp->Open();
    });
    // Posted and not emitted at once, so that the capture starts from the event loop after the
    // click or key has been dealt with.
    m_commands.Add(ControlId::Capture, [this] { PostWindowMessage(this, UM_CAPTURE); });
    m_commands.Add(ControlId::Backup, [this] { emit backupRequested(); });
    m_commands.Add(ControlId::Manual, [this] { emit manualRequested(); });
    m_commands.Add(ShortcutCommand::AltF4, {});
    // Commands of controls that are kept hidden.
    for (const ControlId id :
         {ControlId::SeekDayBack, ControlId::SeekHourBack, ControlId::SeekMinuteForward,
          ControlId::SeekDayForward, ControlId::SeekHourForward, ControlId::Repeat,
          ControlId::Unused1679}) {
        m_commands.Add(id, {});
    }
    // Reserved: playback controls, categories, flip, graph and unit,
    // drive letters, exercise modes, the clip export and its marks.
    for (const IdNumber id : std::initializer_list<IdNumber>{ControlId::Play,
                                                             ControlId::Stop,
                                                             ControlId::Prev,
                                                             ControlId::Next,
                                                             ControlId::Back10,
                                                             ControlId::Back5,
                                                             ControlId::Forward5,
                                                             ControlId::Forward10,
                                                             ControlId::Slower,
                                                             ControlId::Faster,
                                                             ControlId::CategoryAll,
                                                             ControlId::CategoryDriving,
                                                             ControlId::CategoryEvent,
                                                             ControlId::CategoryParking,
                                                             ControlId::Flip,
                                                             ControlId::GraphMode,
                                                             ControlId::SpeedUnit,
                                                             ShortcutCommand::ExerciseAll,
                                                             ShortcutCommand::ExerciseSpeed,
                                                             ShortcutCommand::ExerciseSeek,
                                                             ControlId::Export,
                                                             ShortcutCommand::SetInMark,
                                                             ShortcutCommand::SetOutMark,
                                                             ShortcutCommand::ClearMarks,
                                                             ShortcutCommand::RecordingStart,
                                                             ShortcutCommand::FrameBack,
                                                             ShortcutCommand::FrameForward,
                                                             ShortcutCommand::ShowAllPanes}) {
        // OnCommand may be called for these before an attachment has filled them, as OnEscape does
        // with ClearMarks.
        m_commands.Reserve(id);
    }
    for (int channel = 0; channel < kVideoPaneCount; ++channel) {
        m_commands.Reserve(ShowChannelCommand(channel));
    }
    for (int letter = 0; letter < kDriveLetterCount; ++letter) {
        m_commands.Reserve(DriveLetterControl(letter));
    }

    // Timers handled here; each fires once unless it sets itself again.
    m_timerActions.Add(ViewTimer::FirstScan, [this] {
        // Timers repeat until they are killed, so each one-shot action kills its own first.
        // Without this the rescan would be asked for every 100 ms.
        m_timers->KillTimer(ViewTimer::FirstScan);
        m_driveWatch.SetRescan();
    });
    // Without playback there are no renderers and nothing holds the output: the timers
    // that rebuild the panes and resume after a seek only kick the sound.
    m_timerActions.Add(EngineTimer::RecreatePanes, [this] {
        m_timers->KillTimer(EngineTimer::RecreatePanes);
        PostWindowMessage(this, UM_AUDIO_KICK);
    });
    // Second half of the path from UM_PLAYBACK_ENDED: the tick only posts, and the handler of
    // UM_PLAY_NEXT does the work.
    m_timerActions.Add(EngineTimer::PlayNext, [this] {
        m_timers->KillTimer(EngineTimer::PlayNext);
        PostWindowMessage(this, UM_PLAY_NEXT);
    });
    m_timerActions.Add(EngineTimer::Resume, [this] {
        m_timers->KillTimer(EngineTimer::Resume);
        PostWindowMessage(this, UM_AUDIO_KICK);
    });
    // Without a map there is no page to wait for.
    m_timerActions.Add(ViewTimer::MapPage, [this] { m_timers->KillTimer(ViewTimer::MapPage); });
    m_timerActions.Add(ViewTimer::ShowNotice, [this] {
        m_timers->KillTimer(ViewTimer::ShowNotice);
        PostWindowMessage(this, UM_SHOW_NOTICE);
    });
    m_timerActions.Add(ViewTimer::CloseNotice, [this] {
        m_timers->KillTimer(ViewTimer::CloseNotice);
        PostWindowMessage(this, UM_CLOSE_NOTICE);
    });
    // Reserved for the playback engine and the exercise modes.
    for (const EngineTimer id :
         {EngineTimer::WaitWorkers, EngineTimer::StartReader, EngineTimer::ExerciseAll,
          EngineTimer::ExerciseSpeed, EngineTimer::ExerciseSeek}) {
        m_timerActions.Reserve(id);
    }
}

void CKestroUIView::OnCommand(IdNumber id) {
    // The one entrance for buttons, keys and the view's own requests such as Play and Stop, so
    // that a command acts alike whatever asked for it.
    m_commands.Dispatch(id);
}

void CKestroUIView::OnTimer(int id) {
    // Covers both unknown ids and ids still reserved; Dispatch is reached only for a timer with an
    // action.
    if (!m_timerActions.Contains(id) || m_timerActions.IsReserved(id)) {
        m_timers->KillTimer(id);  // nobody handles it yet: do not let it repeat
        return;
    }
    m_timerActions.Dispatch(id);
}

bool CKestroUIView::event(QEvent* event) {
    // The type test makes the cast below valid. The event counts as handled even if its number has
    // no action, so it does not go on to QWidget.
    if (event->type() == WindowMessage::EventType()) {
        const auto* message = static_cast<WindowMessage*>(event);
        m_messages.Dispatch(message->number, message->wParam, message->lParam);
        return true;
    }
    return QWidget::event(event);
}

bool CKestroUIView::eventFilter(QObject* watched, QEvent* event) {
    // While a loading or notice box is shown no tooltips appear.
    if (event->type() == QEvent::ToolTip && m_boxes->AnyBoxShown()) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Layout and painting ------------------------------------------------------------------

void CKestroUIView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_layoutReady) {
        ApplyLayout();
    }
    if (m_keyHelp && m_keyHelp->IsOpen()) {
        m_keyHelp->Open();  // covers the new size, the panel centred again
    }
}

void CKestroUIView::ApplyLayout() {
    // The playback holds its output from here until the panes are rebuilt
    // (EngineTimer::RecreatePanes).
    m_layout =
        ComputeViewLayout(size(), m_playback ? m_playback->SelectedPane() : -1, m_videoFullScreen);
    // The layout may name ids for which no widget was made; those are passed over.
    for (const auto& [id, rect] : m_layout.controls) {
        if (QWidget* control = Control(id)) {
            control->setGeometry(rect);
        }
    }
    m_boxes->CenterLoading();
    // Sent after the controls have moved, so a listener finds the new geometry both in the
    // argument and on the widgets.
    emit layoutApplied(m_layout);
    // Each layout restarts the wait, so a window being dragged larger rebuilds its panes once:
    // resizes at 0, 40 and 80 ms lead to a single tick at about 180 ms.
    m_timers->KillTimer(EngineTimer::RecreatePanes);
    m_timers->SetTimer(EngineTimer::RecreatePanes, 100);
}

void CKestroUIView::PlacePanes(const std::array<EdgeRect, 4>& panes) {
    // Updates the stored layout along with the widgets, so that m_layout keeps describing what is
    // on the screen. The next ApplyLayout computes everything anew and replaces these places.
    m_layout.paneRect = panes;
    for (int pane = 0; pane < 4; ++pane) {
        const EdgeRect& r = panes[pane];
        // Edges that cross give a negative size, which is cut to 0: a width of -20 becomes an
        // empty pane at the same corner.
        m_layout.SetGeometry(PaneControl(pane),
                             QRect(r.left, r.top, std::max(r.width(), 0), std::max(r.height(), 0)));
        if (QWidget* widget = Control(PaneControl(pane))) {
            widget->setGeometry(m_layout.Geometry(PaneControl(pane)));
        }
    }
}

void CKestroUIView::ShowVideoPanes(bool shown) {
    for (int pane = 0; pane < 4; ++pane) {
        if (QWidget* widget = Control(PaneControl(pane))) {
            widget->setVisible(shown);
        }
    }
}

void CKestroUIView::SetVideoFullScreen(bool fullScreen) {
    // Refused while closing, because showFullScreen() and showNormal() would bring back the frame
    // that OnCloseButton has hidden.
    if (fullScreen == m_videoFullScreen || m_isClosing) {
        return;
    }
    m_videoFullScreen = fullScreen;
    if (fullScreen) {
        // Read before showFullScreen() changes the state; leaving full screen uses it to choose
        // between maximised and normal.
        m_frameWasMaximized = m_mainFrame->isMaximized();
        m_hiddenForFullScreen.clear();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            bool pane = false;
            for (int p = 0; p < kVideoPaneCount; ++p) {
                pane = pane || child == Control(PaneControl(p));
            }
            // Records only children that were visible, so that controls hidden beforehand, such as
            // unused drive-letter buttons, stay hidden afterwards. The panes remain because they
            // show the video, and child windows are left alone.
            if (!pane && !child->isWindow() && child->isVisible()) {
                child->hide();
                m_hiddenForFullScreen.emplace_back(child);
            }
        }
        m_mainFrame->showFullScreen();
    } else {
        for (const QPointer<QWidget>& child : m_hiddenForFullScreen) {
            // The list holds QPointers, so a child deleted during full screen reads as null and is
            // skipped.
            if (child) {
                child->show();
            }
        }
        m_hiddenForFullScreen.clear();
        if (m_frameWasMaximized) {
            m_mainFrame->showMaximized();
        } else {
            m_mainFrame->showNormal();
        }
    }
    Relayout();  // the frame's new size relays it out again when it arrives
    update();
}

void CKestroUIView::OnEscape() {
    // Leaving full screen comes first and keeps the marks; another Escape then clears them.
    if (m_videoFullScreen) {
        SetVideoFullScreen(false);
    } else {
        OnCommand(ShortcutCommand::ClearMarks);
    }
}

int CKestroUIView::VisibleTab() const {
    // Any selection other than 1 counts as the card tab, including none at all before the tabs are
    // inserted.
    return Tab()->GetCurSel() == 1 ? 1 : 0;
}

void CKestroUIView::ShowTab(int tab) {
    const int current = Tab()->GetCurSel();
    // Choosing the tab already shown does nothing, so no change is announced without one taking
    // place.
    if (tab == current || tab < 0 || tab >= Tab()->GetItemCount()) {
        return;
    }
    // Follows the same steps as a click on the tab control: announce the old tab, switch, then let
    // OnTabSelChanged swap the symbols and announce the new one.
    emit tabChanging(current);
    Tab()->SetCurSel(tab);
    OnTabSelChanged(tab);
}

QImage CKestroUIView::GrabVideoArea() {
    // Renders the view with its children inside the video area of the last layout, so the image
    // has the size shown on the screen and not that of the recording. RGB32 gives the receiver
    // four bytes a pixel with no transparency.
    return grab(m_layout.videoArea.toQRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

void CKestroUIView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_videoFullScreen) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    PaintViewBackground(painter, size());
}

// ---- Mouse over the background ----------------------------------------------------------

void CKestroUIView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_videoFullScreen) {
        return;  // nothing to drag or resize on the full screen
    }
    // The signal goes out before the mover takes the press, and either kind of press can still
    // turn into moving or resizing the window.
    if (PressGoesToMap(size(), point)) {
        emit mapColumnPressed(point);
    } else {
        emit backgroundPressed(point);
    }
    // Screen coordinates, because positions relative to the view would shift as the window itself
    // moves under the pointer.
    m_mover->Press(event->globalPosition().toPoint(), InResizeCorner(size(), point)
                                                          ? WindowMover::Mode::Resize
                                                          : WindowMover::Mode::Move);
}

void CKestroUIView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The resize cursor is held back where resizing makes no sense: on a maximised frame and in
    // full screen.
    if (InResizeCorner(size(), point) && !m_mainFrame->isMaximized() && !m_videoFullScreen) {
        setCursor(Qt::SizeFDiagCursor);
    } else {
        unsetCursor();
    }
    // With mouse tracking on, moves also arrive with no button down; only those with the left
    // button held are a drag.
    if (event->buttons() & Qt::LeftButton) {
        m_mover->Drag(event->globalPosition().toPoint());
    }
    m_lastMousePoint = point;
}

void CKestroUIView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_mover->Release();
    } else if (event->button() == Qt::RightButton) {
        emit videoRightButtonReleased(event->position().toPoint());
    }
}

void CKestroUIView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit videoDoubleClicked(event->position().toPoint());
    }
}

void CKestroUIView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) {  // a sideways scroll is no zoom step
        emit videoWheelTurned(event->position().toPoint(), delta);
    }
}

// ---- Title bar ----------------------------------------------------------------------------

void CKestroUIView::OnMaximiseRestore() {
    // Decides by the view's own flag and not by the frame's state, so each change of the frame has
    // to reach OnFrameMaximized to keep flag and picture right.
    if (m_isMaximized) {
        m_mainFrame->showNormal();
        OnFrameMaximized(false);
    } else {
        m_mainFrame->showMaximized();
        OnFrameMaximized(true);
    }
}

// Gives the button the face for the next action: restore while maximised, maximise otherwise. Its
// id and command stay the same, so a click still ends in OnMaximiseRestore.
void CKestroUIView::OnFrameMaximized(bool maximized) {
    auto* button = Button(ControlId::Maximise);
    m_isMaximized = maximized;
    if (maximized) {
        button->LoadBitmaps(Picture::RestoreNormal, Picture::RestorePressed, Picture::None,
                            Picture::RestoreDisabled);
        button->SetHoverBitmap(Picture::RestorePressed);
    } else {
        button->LoadBitmaps(Picture::MaximiseNormal, Picture::MaximisePressed, Picture::None,
                            Picture::MaximiseDisabled);
        button->SetHoverBitmap(Picture::MaximisePressed);
    }
    button->SizeToContent();
}

void CKestroUIView::OnCloseButton() {
    // RunModal runs an event loop of its own, so another close request can arrive here while the
    // question is up; without the flag it would open a second box.
    if (m_askingToQuit || m_tornDown) {
        return;  // one question at a time (the window system may ask again meanwhile)
    }
    DismissNotice();  // the question comes whatever notice is up
    // A running export is named: quitting cancels it (Teardown, as its Cancel would).
    ExitBox box(this, m_tools && m_tools->exportClip().ExportRunning());
    m_askingToQuit = true;
    const int answer = box.RunModal();
    m_askingToQuit = false;
    if (answer != ExitBox::IDOK) {
        return;
    }
    // Set before Stop, so that whatever the stop sets off already sees the view closing.
    m_isClosing = true;
    // Stop goes through the command table while playback is still whole; Teardown below takes the
    // engine down.
    OnCommand(ControlId::Stop);
    m_mainFrame->hide();
    Teardown();
    // Queued, because this may run inside the click of a child button; the frame closes only after
    // that handler has returned.
    QMetaObject::invokeMethod(m_mainFrame, &QWidget::close, Qt::QueuedConnection);
}

void CKestroUIView::Teardown() {
    // Called by OnCloseButton and again by the destructor; the flag, set before any work, lets the
    // steps run once. Only the engine ends here, while the playback object itself lives until the
    // destructor.
    if (m_tornDown) {
        return;
    }
    m_tornDown = true;
    // A running backup or clip export ends first: it is cancelled (its files removed) and its
    // thread joined. A termination signal comes here too, through the view's destructor.
    m_tools.reset();
    m_driveWatch.SetQuit();
    if (m_playback) {
        m_playback->TeardownEngine();
    }
}

// ---- Volume and mute ----------------------------------------------------------------------

void CKestroUIView::SetMuteFaces(bool muted) {
    auto* button = Button(ControlId::Mute);
    const Picture face = muted ? Picture::SpeakerMuted : Picture::Speaker;
    // The same picture serves for normal, pressed and hover, so the button shows the mute state
    // and not whether it is being pressed.
    button->LoadBitmaps(face, face);
    button->SetHoverBitmap(face);
    button->update();
}

void CKestroUIView::OnVolumeScroll(int, int position) {
    // Moving the slider always shows the sound as on, so a muted output does not need the mute
    // button first. The scroll code is ignored.
    m_volumeMute.OnSliderMoved(position);
    SetMuteFaces(false);
}

void CKestroUIView::OnVolumeStep(int pages) {
    auto* slider = Slider(ControlId::Volume);
    // A step is one page of the slider, cut to its range of 0 to 100: with a page of 10, a step up
    // from 95 stops at 100.
    const int position = std::clamp(slider->GetPos() + pages * slider->GetPageSize(),
                                    slider->GetRangeMin(), slider->GetRangeMax());
    slider->SetPos(position);
    // Reports the new position by hand, so that a key step updates the volume and the mute picture
    // just as a drag does.
    OnVolumeScroll(4, position);
}

void CKestroUIView::OnMute() {
    auto* slider = Slider(ControlId::Volume);
    // m_volumeMute is given the present position and returns the one to show. The picture is set
    // afterwards, from the state this press has left.
    slider->SetPos(m_volumeMute.OnMuteButton(slider->GetPos()));
    SetMuteFaces(m_volumeMute.IsMuted());
}

// ---- Tools --------------------------------------------------------------------------------

// ---- Decoding mode, boxes, enumeration --------------------------------------------------

void CKestroUIView::OnDecodeModeClicked() {
    // The mode is fixed while playback runs: the click only brings up a notice, which the
    // CloseNotice timer ends after 1000 ms.
    if (m_playback && m_playback->PlaybackRunning()) {
        ShowNotice(ViewTexts::CannotChangeDuringPlayback());
        m_timers->SetTimer(ViewTimer::CloseNotice, 1000);
        return;
    }
    // The label's text is the state from which the next mode is worked out, so text written there
    // by other code also changes what the next click selects.
    const DecodingMode next = NextDecodingMode(Label(ControlId::DecodeMode)->text());
    Label(ControlId::DecodeMode)->setText(next.label);
    m_softwareDecode = next.softwareDecode;
}

void CKestroUIView::ShowLoadingBox() {
    m_boxes->ShowLoading();
}

void CKestroUIView::CloseLoadingBox() {
    m_boxes->CloseLoading();
}

void CKestroUIView::ShowNotice(const QString& text) {
    // Shows the notice at once and sets no timer, so the caller has to arrange its end, as
    // OnDecodeModeClicked does. GiveNotice and ShowPassingNotice see to that differently.
    m_noticeText = text;
    m_boxes->ShowNotice(m_noticeText);
}

void CKestroUIView::ShowPassingNotice(const QString& text, std::chrono::milliseconds length) {
    // If the box does not take the text, nothing else changes: neither the stored text nor the
    // CloseNotice timer of a notice already up.
    if (!m_boxes->ShowNotice(text)) {
        return;
    }
    m_noticeText = text;
    m_timers->SetTimer(ViewTimer::CloseNotice, static_cast<int>(length.count()));
}

bool CKestroUIView::PlayingUnpaused() {
    // The engine still counts as playing while paused, so both have to be asked.
    return m_playback && m_playback->engine().playing() && !m_playback->state().m_paused;
}

void CKestroUIView::DismissNotice() {
    // Killed first, or the old tick could close a notice shown after this one.
    m_timers->KillTimer(ViewTimer::CloseNotice);
    m_boxes->DismissNotice();
}

void CKestroUIView::GiveNotice(const QString& text) {
    // Only stores the text: the timer of 0 ms posts UM_SHOW_NOTICE from the event loop, and its
    // handler shows whatever m_noticeText holds by then. Two calls before that tick therefore show
    // the later text.
    m_noticeText = text;
    m_timers->SetTimer(ViewTimer::ShowNotice, 0);
}

// Reached from a click and from ShowTab. With tab 1 selected the list becomes PC, card, so that
// picture 0, drawn on the selected tab, is the PC symbol. The change is announced only after the
// symbols are right.
void CKestroUIView::OnTabSelChanged(int current) {
    // The tab control draws picture 0 on the selected tab: keep the selected tab's own
    // symbol first so each tab shows its symbol.
    Tab()->SetImageList(current == 1 ? QList<QPixmap>{m_tabPictures[1], m_tabPictures[0]}
                                     : m_tabPictures);
    emit tabChanged(current);
}

}  // namespace kestro
