/*
 * Joins the main view to the camera card's recordings and the PC's folders: it creates the two
 * list panels inside the tab control and keeps the catalogue, the card discovery and the workers
 * that scan. The constructor registers handlers in the view's message and command tables, and
 * StartWorkers then sets the scanning going. UM_DRIVES_FOUND and UM_ENUM_DONE update the drive
 * buttons, the panels and the current row. UM_PLAY_ITEM carries a row and its value to OnPlayItem,
 * which resets the engine and starts the item; the previous and next handlers only choose a row
 * and post that message. Both lists share one current row, held in the view's NowPlaying item.
 */
#include "app/card_attachment.h"

#include <QLabel>

#include <algorithm>

#include "app/capture_tool.h"
#include "app/control_ids.h"
#include "app/form101.h"
#include "app/kestro_ui_view.h"
#include "app/notice_boxes.h"
#include "app/now_playing.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "app/view_texts.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "controls/bitmap_button_ex.h"
#include "controls/tab_ctrl_ex.h"
#include "media/engine_messages.h"
#include "media/recording_reader.h"
#include "platform/window_message.h"

namespace kestro {

namespace {

// The list panels stand below the tabs inside the tab control.
constexpr int kPanelTop = 39;

// The catalogue's category buttons and their controls.
struct CategoryControl {
    CategoryHighlight button;
    ControlId control;
};
// The one table that pairs highlights with controls: FillTables registers the buttons from it and
// CategoryControlOf looks faces up in it, so a category added here gets both.
constexpr CategoryControl kCategoryControls[] = {
    {kHighlightAll, ControlId::CategoryAll},
    {kHighlightDriving, ControlId::CategoryDriving},
    {kHighlightEvent, ControlId::CategoryEvent},
    {kHighlightParking, ControlId::CategoryParking},
};

// Linear search of the table; a highlight that has no entry falls back to the "all" button.
ControlId CategoryControlOf(CategoryHighlight button) {
    for (const CategoryControl& category : kCategoryControls) {
        if (category.button == button) {
            return category.control;
        }
    }
    return ControlId::CategoryAll;
}

DriveListOptions DriveOptions(const QStringList& cardFolders) {
    DriveListOptions options;
    for (const QString& folder : cardFolders) {
        options.cardFolders.push_back(folder.toStdString());
    }
    return options;
}

}  // namespace

// The delete stands here, where CardAttachment is a complete type, so code that only holds the
// pointer can do with a forward declaration.
void CardAttachmentDeleter::operator()(CardAttachment* attachment) const {
    delete attachment;
}

std::unique_ptr<CardAttachment, CardAttachmentDeleter> CreateCardAttachment(CKestroUIView& view) {
    return std::unique_ptr<CardAttachment, CardAttachmentDeleter>(new CardAttachment(view));
}

// Both drive callbacks ask m_driveList anew on each call instead of keeping a copy, so m_driveList
// must live as long as m_cards and the PC panel's listing thread.
CardAttachment::CardAttachment(CKestroUIView& view)
    : m_view(view),
      m_cardPanel(new CardListPanel(view.Tab())),
      m_driveList(DriveOptions(view.CardFolders())),
      m_cards([this] { return m_driveList.Drives(); }),
      m_mountWatcher(&view, CardMessage::UM_RESCAN_DRIVES) {
    m_cardPanel->SetMessageTarget(&view);
    m_pcPanel = new PcBrowserPanel(view.Tab(), [this] { return DriveRoots(); });
    m_pcPanel->SetMessageTarget(&view);
    // The sink is attached before the drive watcher and the rescan worker are made, since both are
    // handed the catalogue and its changes must have a way to the card panel by then.
    m_sink = std::make_unique<UiThreadCardListSink>(m_cardPanel, *m_cardPanel);
    m_catalogue.AttachSink(m_sink.get());
    QObject::connect(m_cardPanel, &CardListPanel::ListViewChosen, m_cardPanel, [this](bool trips) {
        m_catalogue.SetListView(trips ? CardListView::Trips : CardListView::Files);
    });
    m_driveWatcher =
        std::make_unique<DriveWatcher>(&view, view.DriveWatch(), m_cards, m_catalogue, this);
    // The callback ends the not-ready state that OnDriveLetter sets before it starts this worker.
    m_rescanWorker = std::make_unique<CardRescanWorker>(
        &view, m_cards, m_catalogue, [this] { m_cardPanel->SetCardListReady(true); });
    PlaceCardPanel();
    PlacePcPanel();
    ShowVisiblePanel(view.VisibleTab());
    FillTables();
    Connect();
}

CardAttachment::~CardAttachment() {
    // The PC list's listing thread asks this object for the drive roots: it ends first.
    delete m_pcPanel;
    m_pcPanel = nullptr;
    // The workers end here (members), before the catalogue and the discovery they use.
    m_mountWatcher.Stop();
    // Both workers hold references to m_cards and m_catalogue, so they are ended explicitly here
    // and not left to the order in which the members are destroyed.
    m_rescanWorker.reset();
    m_driveWatcher.reset();
    // The catalogue has only a plain pointer to the sink. It is cleared once the workers are gone
    // and before m_sink is destroyed, so the catalogue is not left pointing at a dead object.
    m_catalogue.AttachSink(nullptr);
}

// Runs on the PC list's listing thread as well, so it must not touch widgets; it builds its own
// vector from the current drives.
std::vector<std::string> CardAttachment::DriveRoots() {
    std::vector<std::string> roots;
    for (const Drive& drive : m_driveList.Drives()) {
        roots.push_back(drive.root);
    }
    return roots;
}

// Needs a playback attachment: the pointer is dereferenced unchecked, so the handlers here test
// m_view.Playback() before they call this.
PlaybackEngine& CardAttachment::Engine() {
    return m_view.Playback()->engine();
}

// The result speaks for the drive watcher alone. If that fails to start, the mount watcher still
// runs until the destructor stops it.
bool CardAttachment::StartWorkers() {
    m_mountWatcher.Start();
    return m_driveWatcher->Start();
}

void CardAttachment::FillTables() {
    auto& messages = m_view.Messages();
    messages.Fill(CardMessage::UM_DRIVES_FOUND, this,
                  [this](intptr_t, intptr_t) { OnDrivesFound(); });
    messages.Fill(CardMessage::UM_ENUM_DONE, this,
                  [this](intptr_t w, intptr_t) { OnEnumerationDone(w); });
    // Here w is the row and l the row's value, in the order in which OnPlayPrevious and OnPlayNext
    // post them.
    messages.Fill(EngineMessage::UM_PLAY_ITEM, this,
                  [this](intptr_t w, intptr_t l) { OnPlayItem(w, l); });
    messages.Fill(EngineMessage::UM_PLAY_PREV, this,
                  [this](intptr_t, intptr_t) { OnPlayPrevious(); });
    messages.Fill(EngineMessage::UM_PLAY_NEXT, this, [this](intptr_t, intptr_t) { OnPlayNext(); });

    auto& commands = m_view.Commands();
    for (const CategoryControl& category : kCategoryControls) {
        // The highlight is captured by value because the handler runs long after the loop variable
        // is gone.
        commands.Fill(category.control, this,
                      [this, button = category.button] { OnCategory(button); });
    }
    for (int letter = 0; letter < kDriveLetterCount; ++letter) {
        commands.Fill(DriveLetterControl(letter), this, [this, letter] { OnDriveLetter(letter); });
    }
}

void CardAttachment::Connect() {
    // A trip's next recording playing on: its row gets the playing look (a play request's
    // row is marked by OnPlayItem; the row marked then is the item's already).
    connect(&m_view.Now(), &NowPlaying::recordingChanged, this, [this] {
        // A marked row below 0 means that no row has the playing look, so a change of recording
        // alone does not bring the mark back after ClearPlayingRow. With row 4 marked and the item
        // moving to row 5, the mark moves to 5.
        const PlayingItem& item = m_view.Now().Item();
        if (item.list == ActiveList::Card && item.row >= 0 && m_cardPanel->MarkedRow() >= 0 &&
            m_cardPanel->MarkedRow() != item.row) {
            FollowPlayingRow(item.row);
        }
    });
    connect(&m_view, &CKestroUIView::tabChanging, this, &CardAttachment::OnTabChanging);
    connect(&m_view, &CKestroUIView::tabChanged, this, &CardAttachment::OnTabChanged);
    connect(&m_view, &CKestroUIView::layoutApplied, this, [this] {
        PlaceCardPanel();
        PlacePcPanel();
    });
}

// `current` is the tab being left: its panel is hidden before the switch, and OnTabChanged then
// shows the panel of the new tab.
void CardAttachment::OnTabChanging(int current) {
    if (current == 0) {
        m_cardPanel->hide();
    } else {
        m_pcPanel->hide();
        PlacePcPanel();
    }
}

void CardAttachment::OnTabChanged(int current) {
    // Only the card panel is shown here; the PC panel was already hidden by OnTabChanging when its
    // tab was left.
    if (current == 0) {
        PlaceCardPanel();
        m_cardPanel->show();
        if (QWidget* backup = m_view.Control(ControlId::Backup)) {
            backup->show();
        }
    } else {
        m_cardPanel->hide();
        PlacePcPanel();
        m_pcPanel->show();
    }
}

void CardAttachment::PlaceCardPanel() {
    const QWidget* tab = m_view.Tab();
    // The height is clamped because a tab control lower than the panel's top would give a negative
    // one: 400 high leaves 361, 30 high leaves 0 and not -9.
    m_cardPanel->setGeometry(0, kPanelTop, tab->width(), std::max(0, tab->height() - kPanelTop));
}

void CardAttachment::PlacePcPanel() {
    const QWidget* tab = m_view.Tab();
    m_pcPanel->setGeometry(0, kPanelTop, tab->width(), std::max(0, tab->height() - kPanelTop));
}

// The panels share the same rectangle, so at most one may be visible; a tab number other than 0 or
// 1 hides both.
void CardAttachment::ShowVisiblePanel(int visibleTab) {
    m_pcPanel->setVisible(visibleTab == 1);
    m_cardPanel->setVisible(visibleTab == 0);
}

void CardAttachment::HideCardViews() {
    m_cardPanel->hide();
    m_view.ShowVideoPanes(false);
}

// ---- Drive messages -----------------------------------------------------------------------

void CardAttachment::OnDrivesFound() {
    // The placement is worked out from the view's width and the letters of the last scan, and
    // buttons without a letter to show are hidden. A letter whose control does not exist is
    // skipped.
    const LetterButtonLayout placement =
        PlaceDriveLetterButtons(m_view.width(), m_cards.LastScan().letters);
    for (int i = 0; i < kDriveLetterCount; ++i) {
        CBitmapButtonEx* button = m_view.Button(DriveLetterControl(i));
        if (!button) {
            continue;
        }
        const LetterButtonPlacement& place = placement.buttons[i];
        if (place.visible) {
            button->move(place.x, place.y);
            button->show();
        } else {
            button->hide();
        }
    }
    // Only ever set here, not cleared: a later scan that shows no letters leaves the card known.
    // It has to come before SetUpCardAudio below, which reads it.
    if (placement.shownCount > 0) {
        m_cardKnown = true;
    }
    if (m_cards.NoCard()) {
        ApplyCategoryPress(m_catalogue.ClearCategoryHighlight());
    }
    m_view.CloseLoadingBox();
    SetUpCardAudio();
}

void CardAttachment::OnEnumerationDone(intptr_t skippedFiles) {
    // An empty list leaves the current row, the engine's entry and the loading state as they were;
    // the steps after this block run either way.
    if (m_cardPanel->RowCount() >= 1) {
        // Row 0 may be a trip's heading, so PlayableRow turns it into a row that can be played.
        // The current row is stored first because the lines below read it back through
        // CurrentRow().
        SetCurrentRow(m_cardPanel->PlayableRow(0));
        if (m_view.Playback()) {
            Engine().SetCurrentEntry(m_cardPanel->RowData(CurrentRow()));
        }
        m_cardPanel->SelectRow(CurrentRow());
        // The lists are released here only when a loading box was up.
        if (m_view.Boxes().LoadingBox()) {
            m_view.CloseLoadingBox();
            m_cardVideoReady = true;
            m_cardPanel->SetCardListReady(true);
            m_pcPanel->SetListsBusy(false);
        }
    }
    ShowVisiblePanel(m_view.VisibleTab());
    ApplyCategoryPress(m_catalogue.HighlightAll());
    m_view.ShowVideoPanes(true);
    // The count of files left out, once per card and count: a rescan of the same card that
    // leaves out as many again says nothing new.
    const std::string root = m_cards.DriveRoot();
    const int skipped = static_cast<int>(skippedFiles);
    // With the same root, counts of 3 and 3 give one notice, while 3, 0, 3 give two: the count is
    // stored below even when it is 0, so the second 3 differs from it.
    if (skipped > 0 && (root != m_skippedNoticeRoot || skipped != m_skippedNoticeCount)) {
        m_view.ShowPassingNotice(ViewTexts::SkippedFiles(skipped));
    }
    m_skippedNoticeRoot = root;
    m_skippedNoticeCount = skipped;
}

// ---- Commands -----------------------------------------------------------------------------

void CardAttachment::ApplyCategoryPress(const CategoryPress& press) {
    // An unchanged press, such as one on a category already highlighted, must not reload the
    // faces.
    if (!press.changed) {
        return;
    }
    // A highlighted button shows its pressed face as its normal one too; a button whose
    // highlight goes gets its own faces back.
    const auto show = [this](CategoryHighlight category, bool highlighted) {
        const ControlId id = CategoryControlOf(category);
        const ControlSpec* spec = FindControl(id);
        // Either lookup may come back null, and then that button keeps its faces.
        if (CBitmapButtonEx* button = m_view.Button(id); button && spec) {
            button->LoadBitmaps(highlighted ? spec->pressed : spec->normal, spec->pressed);
            button->update();
        }
    };
    if (press.highlighted) {
        show(*press.highlighted, true);
    }
    if (press.restored) {
        show(*press.restored, false);
    }
}

void CardAttachment::OnCategory(CategoryHighlight button) {
    ApplyCategoryPress(m_catalogue.PressCategoryButton(button));
}

void CardAttachment::OnDriveLetter(int letter) {
    // Both lists are blocked before playback stops and the card changes, so nothing is started
    // from rows about to be replaced. ChooseCard must precede the worker's start and
    // SetUpCardAudio, because both work on the chosen card. Letter 0 is 'A', so 2 chooses 'C'.
    m_cardPanel->SetCardListReady(false);
    m_pcPanel->SetListsBusy(true);
    PlaceCardPanel();
    m_cardVideoReady = false;
    m_view.OnCommand(ControlId::Stop);
    m_cards.ChooseCard(static_cast<char>('A' + letter));
    m_rescanWorker->Start();
    ShowVisiblePanel(m_view.VisibleTab());
    SetUpCardAudio();
}

void CardAttachment::SetUpCardAudio() {
    if (m_view.Playback()) {
        Engine().OpenAudioOutput(m_cardKnown, m_cards.DriveRoot());
    }
    // Pictures cannot be captured into the root of the file system: say so when the card
    // is set up there.
    if (std::optional<QString> warning = CardSetupWarning(m_cardKnown, m_cards.DriveRoot())) {
        m_view.GiveNotice(*warning);
    }
}

// ---- Playing the list's rows --------------------------------------------------------------

void CardAttachment::PlayFiles(const std::vector<std::string>& paths) {
    // Only the first path is played; the others are ignored. The PC tab is brought up first so
    // that the file plays from the visible list.
    if (paths.empty()) {
        return;
    }
    m_view.ShowTab(1);
    m_pcPanel->PlayFile(paths.front());
}

void CardAttachment::OnPlayItem(intptr_t row, intptr_t value) {
    // The request is noted and the speed display reset before the checks below, so this happens
    // even when the item cannot be started.
    m_view.Now().PlayRequested();
    if (QLabel* speed = m_view.Label(ControlId::SpeedValue)) {
        speed->setText(QStringLiteral("0"));
    }
    m_view.Relayout();
    PlaybackAttachment* playback = m_view.Playback();
    if (!playback) {
        return;
    }
    const ActiveList list = Engine().activeList();
    const bool cardList = list == ActiveList::Card;
    // A request for the card list that was still queued when the card went away ends here, before
    // the engine is reset.
    if (cardList && m_cards.LastScan().count == 0) {
        return;
    }
    if (cardList) {
        row = m_cardPanel->PlayableRow(static_cast<int>(row));  // a trip's row: its first
    }
    Engine().ResetForNewItem(list, static_cast<int>(row));
    // The item is recorded before the readiness checks, so the current row moves even if one of
    // them returns early. A PC file has no catalogue entry and gets -1.
    m_view.Now().SetItem({list, static_cast<int>(row), cardList ? static_cast<int>(value) : -1});
    if (!cardList) {
        if (m_pcPanel->ListsBusy() || !m_pcPanel->ListingComplete()) {
            return;
        }
        m_pcPanel->MarkRow(static_cast<int>(row));
        // A row outside the listing yields an empty path. Both durations start at 0, so the engine
        // gets defined values even if the probe leaves them alone.
        const std::string path = PcRowPath(static_cast<int>(row));
        int seconds = 0;
        int frames = 0;
        ProbeRecordingDuration(path, seconds, frames);
        Engine().SetCurrentFile(seconds, frames);
        Engine().StartItemTimers();
        playback->ShowPlayFace(true);
        return;
    }
    if (!m_cardPanel->CardListReady()) {
        return;
    }
    // The entry is set before the timers start, so that they run for the new recording and not the
    // previous one.
    Engine().SetCurrentEntry(static_cast<int>(value));
    m_cardPanel->MarkRow(static_cast<int>(row));
    Engine().StartItemTimers();
    playback->ShowPlayFace(true);
}

void CardAttachment::OnPlayPrevious() {
    if (!m_view.Playback()) {
        return;
    }
    if (Engine().activeList() != ActiveList::Card) {
        // Row 0 and the folder rows come before the files. With 3 folders the first file is row 4,
        // so going back from row 4 gives max(3, 4) = 4 and plays the same file again.
        const int firstFile = static_cast<int>(m_pcPanel->BrowseFolders().size()) + 1;
        const int row = std::max(CurrentRow() - 1, firstFile);
        SetCurrentRow(row);
        const auto& files = m_pcPanel->BrowseFiles();
        // The clamped row may lie past the end when the folder has no files; nothing is posted
        // then, although the current row has already moved.
        if (row < static_cast<int>(files.size()) && files[row].kind == kBrowseFile) {
            PostWindowMessage(&m_view, EngineMessage::UM_PLAY_ITEM, row, kBrowseFile);
        }
        return;
    }
    const int row = m_cardPanel->PreviousRow(CurrentRow());
    const int value = m_cardPanel->RowData(row);
    Engine().SetCurrentEntry(value);
    PostWindowMessage(&m_view, EngineMessage::UM_PLAY_ITEM, row, value);
}

void CardAttachment::OnPlayNext() {
    if (!m_view.Playback()) {
        return;
    }
    if (Engine().activeList() != ActiveList::Card) {
        // During a listing, or after it was restarted, the current row may not match the rows, so
        // no next file is sought.
        if (!m_pcPanel->ListingComplete() || m_pcPanel->ListingRestarted()) {
            return;
        }
        const auto& files = m_pcPanel->BrowseFiles();
        const int rows = static_cast<int>(files.size());
        int row = CurrentRow();
        // The row played last is a file, so the search ends within one round.
        for (int step = 0; step <= rows; ++step) {
            ++row;
            if (row >= rows) {
                row = 1;
            }
            if (row < rows && files[row].kind == kBrowseFile) {
                PostWindowMessage(&m_view, EngineMessage::UM_PLAY_ITEM, row, kBrowseFile);
                return;
            }
        }
        return;
    }
    if (!m_cardPanel->CardListReady()) {
        return;
    }
    const int row = m_cardPanel->NextRow(CurrentRow());
    const int value = m_cardPanel->RowData(row);
    // The engine gets the entry at once, while the current row changes only when OnPlayItem
    // handles the posted message.
    Engine().SetCurrentEntry(value);
    PostWindowMessage(&m_view, EngineMessage::UM_PLAY_ITEM, row, value);
}

// Looks ahead without changing anything. The next row counts only if it differs from the current
// one, is not a trip's heading and holds exactly `entry`; otherwise the result is -1. From row 4,
// asking for entry 7 returns 5 only if row 5 holds 7.
int CardAttachment::NextRowIfEntry(int entry) const {
    if (!m_cardPanel->CardListReady()) {
        return -1;
    }
    const int row = m_cardPanel->NextRow(CurrentRow());
    if (row == CurrentRow() || m_cardPanel->IsTripRow(row) || m_cardPanel->RowData(row) != entry) {
        return -1;
    }
    return row;
}

void CardAttachment::StopPlayback() {
    m_view.OnCommand(ControlId::Stop);
}

// Moves the playing look only; the current row and the engine stay as they are.
void CardAttachment::FollowPlayingRow(int row) {
    m_cardPanel->MarkRow(row);
}

int CardAttachment::CurrentRow() const {
    return m_view.Now().Item().row;
}

// Changes a copy and stores it back, so the item's list and value stay those of the earlier item
// until OnPlayItem sets a complete one.
void CardAttachment::SetCurrentRow(int row) {
    PlayingItem item = m_view.Now().Item();
    item.row = row;
    m_view.Now().SetItem(item);
}

void CardAttachment::ClearPlayingRow() {
    m_cardPanel->MarkRow(-1);
    m_pcPanel->MarkRow(-1);
}

// ---- What playback asks ---------------------------------------------------------------------

bool CardAttachment::CardListReady() const {
    return m_cardPanel->CardListReady();
}

std::optional<RecordingEntry> CardAttachment::CardEntry(int index) const {
    return m_catalogue.Entry(index);
}

// Searches the rows as currently shown. Trip rows are skipped because the number they carry must
// not be taken for a match; -1 means that the entry has no row of its own.
int CardAttachment::RowOfEntry(int entry) const {
    const int rows = m_cardPanel->RowCount();
    for (int row = 0; row < rows; ++row) {
        if (!m_cardPanel->IsTripRow(row) && m_cardPanel->RowData(row) == entry) {
            return row;
        }
    }
    return -1;
}

int CardAttachment::FirstRowEntry() const {
    return m_cardPanel->RowData(0);
}

void CardAttachment::StoreEntryChannels(int index, const ChannelInfo& channels) {
    m_catalogue.StoreEntryChannels(index, channels);
}

// The row handed back may differ from the selected one: a selected trip becomes its first
// recording. Without a selection the result is false and both outputs keep their values.
bool CardAttachment::SelectFirstSelectedRow(int& row, intptr_t& rowData) {
    const int first = m_cardPanel->FirstSelectedRow();
    if (first < 0) {
        return false;
    }
    const int selected = m_cardPanel->PlayableRow(first);
    row = selected;
    rowData = m_cardPanel->RowData(selected);
    return true;
}

intptr_t CardAttachment::RowData(int row) const {
    return m_cardPanel->RowData(row);
}

int CardAttachment::CatalogueEntryCount() const {
    return m_catalogue.EntryTotal();
}

bool CardAttachment::PcListingComplete() const {
    return m_pcPanel->ListingComplete();
}

// Takes the path from the listing's own bytes, unlike PcRowText, which converts the displayed text
// to UTF-8 and so need not name the file. A row out of range gives an empty string.
std::string CardAttachment::PcRowPath(int row) const {
    const auto& files = m_pcPanel->BrowseFiles();
    if (row < 0 || row >= static_cast<int>(files.size())) {
        return {};
    }
    return files[row].text;
}

std::string CardAttachment::PcRowText(int row) const {
    return m_pcPanel->RowText(row).toStdString();
}

bool CardAttachment::SelectFirstSelectedPcRow(int& row, intptr_t& rowData) {
    const int selected = m_pcPanel->FirstSelectedRow();
    // Turns away both no selection (a negative row) and row 0, which OnPlayNext never plays
    // either; the outputs are then left unchanged.
    if (selected < 1) {
        return false;
    }
    row = selected;
    rowData = m_pcPanel->RowData(selected);
    return true;
}

intptr_t CardAttachment::PcRowData(int row) const {
    return m_pcPanel->RowData(row);
}

}  // namespace kestro
