// Attaches the card discovery, the catalogue and the card list panel to the main view: the
// view owns this object, which owns the drive list, the card discovery, the catalogue, the
// card list panel "Blackbox" in tab 0, the drive watcher, the card rescan worker and the
// mount watcher. It fills the view's entries of the drive messages, the category and
// drive-letter commands and the play-item messages, and answers the playback engine's
// questions about the card list. The logic stays in those classes; this is routing only.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/camera_card.h"
#include "catalogue/card_list_sink.h"
#include "catalogue/catalogue.h"
#include "catalogue/drive_watcher.h"
#include "platform/drives.h"
#include "platform/mount_watcher.h"

namespace kestro {

class CardListPanel;
class PcBrowserPanel;
class CKestroUIView;
class PlaybackEngine;
struct ViewLayout;

class CardAttachment : public QObject, public DriveWatcherView {
    Q_OBJECT

  public:
    // The view's playback must be attached already.
    explicit CardAttachment(CKestroUIView& view);
    ~CardAttachment();
    CardAttachment(const CardAttachment&) = delete;
    CardAttachment& operator=(const CardAttachment&) = delete;

    CardListPanel& CardPanel() { return *m_cardPanel; }
    PcBrowserPanel& PcPanel() { return *m_pcPanel; }
    CardDiscovery& Cards() { return m_cards; }
    CardCatalogue& Catalogue() { return m_catalogue; }
    bool CardKnown() const { return m_cardKnown; }
    // The card list has been filled by an enumeration that the user waited for (its
    // loading box closed); a drive-letter button clears it until the next one.
    bool CardVideoReady() const { return m_cardVideoReady; }

    // Plays files given by path (absolute, bytes; the command line, a later copy's
    // hand-over) from the PC list: its tab is shown at the folder of the first file, which
    // plays as a double click on its row would.
    void PlayFiles(const std::vector<std::string>& paths);

    // The initial update: the mount watcher and the drive watcher start. False when the
    // drive watcher's thread could not be started.
    bool StartWorkers();

    // What playback asks about the card list.
    bool CardListReady() const;
    std::optional<RecordingEntry> CardEntry(int index) const;
    int FirstRowEntry() const;
    const EntryPathSource& EntryPaths() const { return m_catalogue; }
    void StoreEntryChannels(int index, const ChannelInfo& channels);
    // The first selected row of the card list (a trip's row: its first recording), to play;
    // false without a selection. The selection is left as it is: the row is marked as
    // playing when its play request is handled.
    bool SelectFirstSelectedRow(int& row, intptr_t& rowData);
    intptr_t RowData(int row) const;
    int CatalogueEntryCount() const;
    bool PcListingComplete() const;
    // The recording row of catalogue entry `entry` in the card list; -1 when it has none.
    int RowOfEntry(int entry) const;
    // The row of the active list handed to playback last (NowPlaying's).
    int CurrentRow() const;
    // The card list's row of the recording after the one playing, when it is entry
    // `entry` (-1 otherwise): the trip's next recording that plays on without a stop.
    int NextRowIfEntry(int entry) const;
    // Playing went on into card list row `row` without a play request (NowPlaying's
    // recordingChanged): the row is marked, as after the play request.
    void FollowPlayingRow(int row);
    // Playing stopped: no row of either list has the playing look.
    void ClearPlayingRow();
    std::string PcRowPath(int row) const;
    std::string PcRowText(int row) const;
    bool SelectFirstSelectedPcRow(int& row, intptr_t& rowData);
    intptr_t PcRowData(int row) const;

  private:
    void FillTables();
    void Connect();
    void OnTabChanging(int current);
    void OnTabChanged(int current);
    // After each scan and drive letter: the sound output for the card, and the warning
    // when the card is the root of the file system.
    void SetUpCardAudio();
    void PlaceCardPanel();
    void PlacePcPanel();
    std::vector<std::string> DriveRoots();
    void ShowVisiblePanel(int visibleTab);
    // DriveWatcherView: a scan starts (Stop, as the command does; the card's views hidden).
    void StopPlayback() override;
    void HideCardViews() override;
    void OnDrivesFound();
    // End of an enumeration: first row selected, the lists ready, the panel of the tab,
    // "All" highlighted, the panes shown; the count of files left out as a notice.
    void OnEnumerationDone(intptr_t skippedFiles);
    void OnCategory(CategoryHighlight button);
    // The button of drive letter `letter` (A = 0): that card is listed again.
    void OnDriveLetter(int letter);
    void OnPlayItem(intptr_t row, intptr_t value);
    void OnPlayPrevious();
    void OnPlayNext();
    void ApplyCategoryPress(const CategoryPress& press);
    PlaybackEngine& Engine();

    CKestroUIView& m_view;
    CardListPanel* m_cardPanel = nullptr;  // a child of the view's tab control
    PcBrowserPanel* m_pcPanel = nullptr;   // a child of the view's tab control
    DriveList m_driveList;
    CardDiscovery m_cards;
    CardCatalogue m_catalogue;
    std::unique_ptr<UiThreadCardListSink> m_sink;
    std::unique_ptr<DriveWatcher> m_driveWatcher;
    std::unique_ptr<CardRescanWorker> m_rescanWorker;
    MountWatcher m_mountWatcher;
    bool m_cardKnown = false;
    bool m_cardVideoReady = false;
    // The row handed to playback last is NowPlaying's (Item().row).
    void SetCurrentRow(int row);
    // The card and count of files left out of the last enumeration that ended.
    std::string m_skippedNoticeRoot;
    int m_skippedNoticeCount = 0;
};

}  // namespace kestro
