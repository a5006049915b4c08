#include "app/kestro_ui_view.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "app/exit_box.h"
#include "app/form101.h"
#include "app/notice_boxes.h"
#include "app/notify_label.h"
#include "app/view_ids.h"
#include "app/view_painting.h"
#include "app/view_texts.h"
#include "app/window_mover.h"
#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/bitmap_resource.h"
#include "controls/my_slider_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/ui_font.h"
#include "media/ui/video_pane.h"
#include "platform/profile.h"

namespace kestro {

namespace {

constexpr uint32_t kTabPictureKeyBgr = 0x454545;

// Normal and pressed pictures of the category buttons 1005..1008.
constexpr int kCategoryFaces[4][2] = {{410, 411}, {419, 420}, {422, 423}, {621, 622}};

void SetColors(QWidget* widget, QColor text, QColor brush, bool fillBackground) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Window, brush);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(fillBackground);
}

template <class F, class... Args>
void Call(const F& hook, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

}  // namespace

CKestroUIView::CKestroUIView(QWidget* frame, ViewContext context)
    : QWidget(frame),
      m_language(context.language),
      m_cardFolders(context.cardFolders),
      m_mainFrame(frame),
      m_timers(std::make_unique<TimerTable>([this](int id) { OnTimer(id); })),
      m_mover(std::make_unique<WindowMover>(frame)),
      m_profile(context.profile) {
    if (!m_profile) {
        m_ownProfile = std::make_unique<Profile>();
        m_profile = m_ownProfile.get();
    }
    setMouseTracking(true);
    m_boxes = std::make_unique<NoticeBoxes>(this, frame, m_language);
    m_boxes->SetHooks({
        [this] { OnCommand(idc::kPlay); },
        [this] { Call(m_hooks.clearVideoPanes); },
        [this](bool block) { m_mainFrame->setEnabled(!block); },
    });
    CreateControls();
    BuildTables();
}

CKestroUIView::~CKestroUIView() {
    Teardown();
}

// ---- Controls ---------------------------------------------------------------------------

void CKestroUIView::CreateControls() {
    for (const ControlSpec& spec : MainWindowControls()) {
        QWidget* widget = nullptr;
        switch (spec.kind) {
            case ControlKind::Button: {
                auto* button = new CBitmapButtonEx(this, spec.id);
                connect(button, &QAbstractButton::clicked, this,
                        [this, id = spec.id] { OnCommand(id); });
                widget = button;
                break;
            }
            case ControlKind::Slider: {
                auto* slider = new CMySliderCtrl(this, spec.id);
                widget = slider;
                break;
            }
            case ControlKind::Tab:
                widget = new CTabCtrlEx(this, spec.id);
                break;
            case ControlKind::VideoPane:
                // The pointer passes through the panes to the view, which zooms the video
                // area and drags the window.
                widget = new VideoPane(this);
                widget->setAttribute(Qt::WA_TransparentForMouseEvents);
                break;
            case ControlKind::Label:
                if (spec.id == idc::kTitle || spec.id == idc::kDecodeMode) {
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
        widget->setObjectName(QString::number(spec.id));
        widget->resize(spec.size);
        widget->installEventFilter(this);
        m_controls[spec.id] = widget;
    }
    for (int id = idc::kDriveA; id <= idc::kDriveZ; ++id) {
        auto* button = new CBitmapButtonEx(this, id);
        button->setObjectName(QString::number(id));
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        m_controls[id] = button;
    }

    auto* title = static_cast<NotifyLabel*>(Control(idc::kTitle));
    connect(title, &NotifyLabel::Pressed, this,
            [this](QPoint global) { m_mover->Press(global, WindowMover::Mode::Move); });
    connect(title, &NotifyLabel::Dragged, this, [this](QPoint global) { m_mover->Drag(global); });
    connect(title, &NotifyLabel::Released, this, [this] { m_mover->Release(); });
    connect(title, &NotifyLabel::DoubleClicked, this, [this] { OnCommand(idc::kMaximise); });
    connect(static_cast<NotifyLabel*>(Control(idc::kDecodeMode)), &NotifyLabel::Clicked, this,
            &CKestroUIView::OnDecodeModeClicked);

    connect(Slider(idc::kVolume), &CMySliderCtrl::HScroll, this, &CKestroUIView::OnVolumeScroll);
    connect(Slider(idc::kSeek), &CMySliderCtrl::HScroll, this,
            [this](int code, int position) { Call(m_hooks.seekScroll, code, position); });
    connect(Tab(), &CTabCtrlEx::SelChanging, this,
            [this](int current, bool* cancel) { Call(m_hooks.tabSelChanging, current, cancel); });
    connect(Tab(), &CTabCtrlEx::SelChanged, this, &CKestroUIView::OnTabSelChanged);
}

QWidget* CKestroUIView::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CBitmapButtonEx* CKestroUIView::Button(int id) const {
    return qobject_cast<CBitmapButtonEx*>(Control(id));
}

CMySliderCtrl* CKestroUIView::Slider(int id) const {
    return qobject_cast<CMySliderCtrl*>(Control(id));
}

CTabCtrlEx* CKestroUIView::Tab() const {
    return qobject_cast<CTabCtrlEx*>(Control(idc::kTab));
}

QLabel* CKestroUIView::Label(int id) const {
    return qobject_cast<QLabel*>(Control(id));
}

// ---- Initial update -------------------------------------------------------------------

void CKestroUIView::AttachPlayback() {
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
    if (m_layoutReady) {
        ApplyLayout();
    }
}

void CKestroUIView::OnInitialUpdate() {
    if (m_layoutReady) {
        return;  // once
    }
    m_isMaximized = 0;
    Tab()->setFont(TahomaPointFont(FontPointsForControl(idc::kTab)));

    for (const int id :
         {idc::kMinimise, idc::kMaximise, idc::kClose, idc::kManual, idc::kCategoryStrip}) {
        Control(id)->raise();
    }

    // Labels: fonts, colours, first texts, alignment.
    for (const ControlSpec& spec : MainWindowControls()) {
        if (spec.kind != ControlKind::Label) {
            continue;
        }
        auto* label = Label(spec.id);
        if (const int points = FontPointsForControl(spec.id)) {
            label->setFont(TahomaPointFont(points));
        }
        if (const auto colors = ColorsForControl(spec.id)) {
            SetColors(label, ColorFromBgr(colors->text.value_or(0xFFFFFF)),
                      ColorFromBgr(colors->brush), true);
        }
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        if (spec.id == idc::kSpeedValue || spec.id == idc::kGraphValue ||
            spec.id == idc::kDecodeMode || spec.id == idc::kCodec || spec.id == idc::kZoom ||
            spec.id == idc::kPlaySpeed) {
            align = Qt::AlignCenter;  // the small labels sit centred in their boxes
        } else if (spec.id == idc::kGX || spec.id == idc::kGY || spec.id == idc::kGZ) {
            align = Qt::AlignRight | Qt::AlignVCenter;
        }
        label->setAlignment(align);
    }
    Label(idc::kPlaySpeed)->setText(QStringLiteral("1.0x"));
    Label(idc::kZoom)->setText(QStringLiteral("100%"));
    Label(idc::kGraphValue)->setText(QStringLiteral("0"));
    Label(idc::kDecodeMode)->setText(QStringLiteral("S/W"));
    Label(idc::kCodec)->setText(QStringLiteral("H264"));

    // Tab pictures: the card symbol and the PC symbol, tab 0 and tab 1, no texts.
    m_tabPictures = {LoadBitmapResource(648, kTabPictureKeyBgr),
                     LoadBitmapResource(647, kTabPictureKeyBgr)};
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
    Call(m_hooks.initialUpdate);  // the unit button shows the stored unit
    for (int id = idc::kDriveA; id <= idc::kDriveZ; ++id) {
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
    QToolTip::setPalette(tips);
    QToolTip::setFont(TahomaPointFont(8));
    for (const ControlSpec& spec : MainWindowControls()) {
        const QString tip = TooltipText(spec, m_language);
        if (!tip.isEmpty()) {
            Control(spec.id)->setToolTip(tip);
        }
    }

    auto* volume = Slider(idc::kVolume);
    volume->SetRange(0, 100);
    volume->SetPos(OutputVolume::PositionForWord(m_outputVolume.Word()));
    auto* seek = Slider(idc::kSeek);
    seek->SetRange(0, seek->GetRangeMax());
    seek->SetPageSize(5);
    for (const int id : {idc::kVolume, idc::kSeek}) {
        Slider(id)->SetBackgroundColor(ColorFromBgr(ColorsForControl(id)->brush));
    }

    if (m_hooks.startDriveWatcher && !m_hooks.startDriveWatcher()) {
        QMessageBox::information(this, QStringLiteral("Kestro"), QStringLiteral("Error"));
    }
    m_timers->SetTimer(timer::kFirstScan, 100);
    m_layoutReady = true;
    ApplyLayout();
    m_timers->SetTimer(timer::kHideMap, 1000);
}

// ---- Tables -----------------------------------------------------------------------------

void CKestroUIView::BuildTables() {
    using namespace msg;
    // Messages handled here.
    m_messages.Add(UM_RESCAN_DRIVES, [this](intptr_t, intptr_t) { m_driveWatch.SetRescan(); });
    m_messages.Add(UM_SCAN_STARTED, [this](intptr_t, intptr_t) { ShowLoadingBox(); });
    m_messages.Add(UM_ENUM_STARTED, [this](intptr_t, intptr_t) { ShowLoadingBox(); });
    m_messages.Add(UM_ENUM_DONE, [this](intptr_t, intptr_t) { OnEndOfEnumeration(); });
    m_messages.Add(UM_PLAY_FROM_CARD, [this](intptr_t w, intptr_t l) {
        m_activeList = 0;
        PostWindowMessage(this, UM_PLAY_ITEM, w, l);
    });
    m_messages.Add(UM_PLAY_FROM_PC, [this](intptr_t w, intptr_t l) {
        m_activeList = 1;
        PostWindowMessage(this, UM_PLAY_ITEM, w, l);
    });
    m_messages.Add(UM_READER_NOTE, {});
    m_messages.Add(UM_PLAYBACK_ENDED, [this](intptr_t w, intptr_t) {
        if (w != 0) {
            m_timers->KillTimer(timer::kPlayNext);
            m_timers->SetTimer(timer::kPlayNext, 100);
        }
    });
    m_messages.Add(UM_SHOW_NOTICE,
                   [this](intptr_t, intptr_t) { m_boxes->ShowTimedNotice(m_noticeText); });
    m_messages.Add(UM_CLOSE_NOTICE, [this](intptr_t, intptr_t) { m_boxes->CloseNotice(); });
    m_messages.Add(UM_CAPTURE, [this](intptr_t, intptr_t) { OnCapture(); });
    for (const int number : kIgnoredMessages) {
        m_messages.Add(number, {});
    }
    // Reserved for the drive watcher, the playback engine, the list panels, the telemetry,
    // the capture and the exercise modes.
    for (const int number : std::initializer_list<int>{
             UM_DRIVES_FOUND, UM_TELEMETRY, UM_PLAY_ITEM, UM_PLAY_PREV, UM_PLAY_NEXT, UM_SEEK_RESET,
             UM_SEEK_POS, UM_START_READER, UM_START_DECODER, UM_GRAPH_REFRESH, UM_AUDIO_START,
             UM_AUDIO_KICK, UM_TEST_MODE}) {
        m_messages.Reserve(number);
    }

    // Commands handled here.
    m_commands.Add(idc::kMinimise, [this] { m_mainFrame->showMinimized(); });
    m_commands.Add(idc::kMaximise, [this] { OnMaximiseRestore(); });
    m_commands.Add(idc::kClose, [this] { OnCloseButton(); });
    m_commands.Add(idc::kMute, [this] { OnMute(); });
    m_commands.Add(idc::kCapture, [this] { PostWindowMessage(this, UM_CAPTURE); });
    m_commands.Add(idc::kBackup, [this] { OnBackup(); });
    m_commands.Add(idc::kManual, [this] { OnManual(); });
    m_commands.Add(cmd::kAltF4, {});
    // Commands of controls that are kept hidden.
    for (const int id : {1036, 1037, 1039, 1042, 1049, 1176, 1679}) {
        m_commands.Add(id, {});
    }
    // Reserved: playback controls, categories, flip, graph and unit,
    // drive letters, exercise modes.
    for (const int id : std::initializer_list<int>{
             idc::kPlay, idc::kStop, idc::kPrev, idc::kNext, idc::kBack10, idc::kForward10,
             idc::kSlower, idc::kFaster, idc::kCategoryAll, idc::kCategoryDriving,
             idc::kCategoryEvent, idc::kCategoryParking, idc::kFlip, idc::kGraphMode,
             idc::kSpeedUnit, cmd::kExerciseAll, cmd::kExerciseSpeed, cmd::kExerciseSeek}) {
        m_commands.Reserve(id);
    }
    for (int id = idc::kDriveA; id <= idc::kDriveZ; ++id) {
        m_commands.Reserve(id);
    }

    // Timers handled here; each fires once unless it sets itself again.
    m_timerActions.Add(timer::kFirstScan, [this] {
        m_timers->KillTimer(timer::kFirstScan);
        m_driveWatch.SetRescan();
    });
    // Without playback nothing holds the output: timers 1001 and 1007 rebuild and kick only.
    m_timerActions.Add(timer::kRecreatePanes, [this] {
        m_timers->KillTimer(timer::kRecreatePanes);
        Call(m_hooks.recreatePaneRenderers);
        PostWindowMessage(this, UM_AUDIO_KICK);
    });
    m_timerActions.Add(timer::kPlayNext, [this] {
        m_timers->KillTimer(timer::kPlayNext);
        PostWindowMessage(this, UM_PLAY_NEXT);
    });
    m_timerActions.Add(timer::kResume, [this] {
        m_timers->KillTimer(timer::kResume);
        PostWindowMessage(this, UM_AUDIO_KICK);
    });
    // Without a map there is no page to wait for.
    m_timerActions.Add(timer::kHideMap, [this] { m_timers->KillTimer(timer::kHideMap); });
    m_timerActions.Add(timer::kShowNotice, [this] {
        m_timers->KillTimer(timer::kShowNotice);
        PostWindowMessage(this, UM_SHOW_NOTICE);
    });
    m_timerActions.Add(timer::kCloseNotice, [this] {
        m_timers->KillTimer(timer::kCloseNotice);
        PostWindowMessage(this, UM_CLOSE_NOTICE);
    });
    // Reserved for the playback engine and the exercise modes.
    for (const int id : {timer::kWaitWorkers, timer::kStartReader, timer::kExerciseAll,
                         timer::kExerciseSpeed, timer::kExerciseSeek}) {
        m_timerActions.Reserve(id);
    }
}

void CKestroUIView::OnCommand(int id) {
    m_commands.Dispatch(id);
}

void CKestroUIView::OnTimer(int id) {
    if (!m_timerActions.Contains(id) || m_timerActions.IsReserved(id)) {
        m_timers->KillTimer(id);  // nobody handles it yet: do not let it repeat
        return;
    }
    m_timerActions.Dispatch(id);
}

void CKestroUIView::ObserveMessage(int number, MessageTable::Handler observer) {
    m_messageObservers[number].push_back(std::move(observer));
}

void CKestroUIView::ClearMessageObservers(int number) {
    m_messageObservers.erase(number);
}

bool CKestroUIView::event(QEvent* event) {
    if (event->type() == WindowMessage::EventType()) {
        const auto* message = static_cast<WindowMessage*>(event);
        if (auto it = m_messageObservers.find(message->number); it != m_messageObservers.end()) {
            const std::vector<MessageTable::Handler> observers = it->second;
            for (const auto& observer : observers) {
                observer(message->wParam, message->lParam);
            }
        }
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
}

void CKestroUIView::ApplyLayout() {
    Call(m_hooks.holdOutput);  // playback output waits while the panes are rebuilt (timer 1001)
    m_layout = ComputeViewLayout(size(), m_hooks.selectedChannel ? m_hooks.selectedChannel() : -1);
    for (const auto& [id, rect] : m_layout.controls) {
        if (QWidget* control = Control(id)) {
            control->setGeometry(rect);
        }
    }
    m_videoArea = m_layout.videoArea;
    m_paneRect = m_layout.paneRect;
    m_boxes->CenterLoading();
    Call(m_hooks.layoutChanged, m_layout);
    m_timers->KillTimer(timer::kRecreatePanes);
    m_timers->SetTimer(timer::kRecreatePanes, 100);
}

QImage CKestroUIView::GrabVideoArea() {
    return grab(m_videoArea.toQRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

void CKestroUIView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintViewBackground(painter, size());
}

// ---- Mouse over the background ----------------------------------------------------------

void CKestroUIView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    if (PressGoesToMap(size(), point)) {
        Call(m_hooks.mapPress, point);
    }
    m_mover->Press(event->globalPosition().toPoint(), InResizeCorner(size(), point)
                                                          ? WindowMover::Mode::Resize
                                                          : WindowMover::Mode::Move);
}

void CKestroUIView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (InResizeCorner(size(), point) && !m_mainFrame->isMaximized()) {
        setCursor(Qt::SizeFDiagCursor);
    } else {
        unsetCursor();
    }
    if (event->buttons() & Qt::LeftButton) {
        m_mover->Drag(event->globalPosition().toPoint());
    }
    m_lastMousePoint = point;
}

void CKestroUIView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_mover->Release();
    } else if (event->button() == Qt::RightButton) {
        Call(m_hooks.rightButtonUp, event->position().toPoint());
    }
}

void CKestroUIView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Call(m_hooks.doubleClick, event->position().toPoint());
    }
}

void CKestroUIView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) {  // a sideways scroll is no zoom step
        Call(m_hooks.mouseWheel, event->position().toPoint(), delta);
    }
}

// ---- Title bar ----------------------------------------------------------------------------

void CKestroUIView::OnMaximiseRestore() {
    if (m_isMaximized == 1) {
        m_mainFrame->showNormal();
        OnFrameMaximized(false);
    } else {
        m_mainFrame->showMaximized();
        OnFrameMaximized(true);
    }
}

void CKestroUIView::OnFrameMaximized(bool maximized) {
    auto* button = Button(idc::kMaximise);
    m_isMaximized = maximized ? 1 : 0;
    if (maximized) {
        button->LoadBitmaps(375, 376, 0, 374);
        button->SetHoverBitmap(376);
    } else {
        button->LoadBitmaps(379, 380, 0, 378);
        button->SetHoverBitmap(380);
    }
    button->SizeToContent();
}

void CKestroUIView::OnCloseButton() {
    if (m_boxes->NoticeBox()) {
        return;
    }
    ExitBox box(this, m_language);
    if (box.RunModal() != ExitBox::IDOK) {
        return;
    }
    m_isClosing = true;
    OnCommand(idc::kStop);
    m_mainFrame->hide();
    Teardown();
    QMetaObject::invokeMethod(m_mainFrame, &QWidget::close, Qt::QueuedConnection);
}

void CKestroUIView::Teardown() {
    if (m_tornDown) {
        return;
    }
    m_tornDown = true;
    m_tools.reset();  // a running backup ends first: it is cancelled and its thread joined
    m_driveWatch.SetQuit();
    Call(m_hooks.teardownEngine);
}

// ---- Volume and mute ----------------------------------------------------------------------

void CKestroUIView::SetMuteFaces(bool muted) {
    auto* button = Button(idc::kMute);
    const int face = muted ? 658 : 472;
    button->LoadBitmaps(face, face);
    button->SetHoverBitmap(face);
    button->update();
}

void CKestroUIView::OnVolumeScroll(int, int position) {
    m_volumeMute.OnSliderMoved(position);
    SetMuteFaces(false);
}

void CKestroUIView::OnMute() {
    auto* slider = Slider(idc::kVolume);
    slider->SetPos(m_volumeMute.OnMuteButton(slider->GetPos()));
    SetMuteFaces(m_volumeMute.IsMuted());
}

// ---- Tools --------------------------------------------------------------------------------

void CKestroUIView::OnCapture() {
    Call(m_hooks.capture);
}

void CKestroUIView::OnBackup() {
    Call(m_hooks.backup);
}

void CKestroUIView::OnManual() {
    Call(m_hooks.manual);
}

// ---- Decoding mode, boxes, enumeration --------------------------------------------------

void CKestroUIView::OnDecodeModeClicked() {
    if (m_hooks.playbackRunning && m_hooks.playbackRunning()) {
        m_noticeText = CannotChangeDuringPlaybackText(m_language);
        ShowNoticeBox();
        m_timers->SetTimer(timer::kCloseNotice, 1000);
        return;
    }
    const DecodingMode next = NextDecodingMode(Label(idc::kDecodeMode)->text());
    Label(idc::kDecodeMode)->setText(next.label);
    m_softwareDecode = next.softwareDecode;
}

void CKestroUIView::ShowLoadingBox() {
    m_boxes->ShowLoading();
}

void CKestroUIView::CloseLoadingBox() {
    m_boxes->CloseLoading();
}

void CKestroUIView::ShowNoticeBox() {
    m_boxes->ShowNotice(m_noticeText);
}

void CKestroUIView::OnEndOfEnumeration() {
    if (m_hooks.cardListRowCount && m_hooks.cardListRowCount() >= 1) {
        Call(m_hooks.selectFirstCardRow);
        if (m_boxes->LoadingBox()) {
            m_boxes->CloseLoading();
            m_cardVideoReady = true;
            Call(m_hooks.setCardListsReady);
        }
    }
    Call(m_hooks.showVisiblePanel, static_cast<int>(m_visibleTab));
    if (m_categoryButton != 0) {
        Button(idc::kCategoryAll)->LoadBitmaps(411, 411);
        Button(idc::kCategoryAll)->update();
        if (m_categoryButton >= 1 && m_categoryButton <= 3) {
            const int* faces = kCategoryFaces[m_categoryButton];
            Button(idc::kCategoryAll + m_categoryButton)->LoadBitmaps(faces[0], faces[1]);
        }
        m_categoryButton = 0;
    }
    for (int p = 0; p < 4; ++p) {
        Control(idc::kPane0 + p)->show();
    }
}

void CKestroUIView::OnTabSelChanged(int current) {
    // The tab control draws picture 0 on the selected tab: keep the selected tab's own
    // symbol first so each tab shows its symbol.
    Tab()->SetImageList(current == 1 ? QList<QPixmap>{m_tabPictures[1], m_tabPictures[0]}
                                     : m_tabPictures);
    Call(m_hooks.tabSelChanged, current);
}

}  // namespace kestro
