// CardListPanel: the card list panel. A SkinnedListPanel with the columns
// " ▲         Date Time" and "      Playtime", a picture per row (event, driving, parking)
// and the entry number behind every row. It receives the catalogue's rows as the
// CardListSink.
//
// What the user does reaches the main window as window messages posted to the message
// target (and as the signals of the same name):
//   UM_PLAY_FROM_CARD (catalogue/ui/list_messages.h) wParam row, lParam the row's data: double
//   click or Enter on
//     the first selected row (nothing without a selected row);
//   UM_TEST_MODE (the engine's, media/engine_messages.h) wParam 1..4: Alt+F1..Alt+F4 released (also
//   when Alt went up first); UM_CAPTURE: F10 released, alone or with Alt.
// Esc, F1..F4 and F10 pressed are swallowed; so is Enter when a row is selected. While the
// list has the focus, Alt+F1..Alt+F4 and F10 are its own: a window's shortcuts for them do
// not act, so one press makes one message.
//
// Files and trips: a click on the list's header switches between the list of recordings
// (the files view, at start) and the trips view, where each trip's row heads the rows of
// its recordings; the header's first title says which (ListViewChosen tells the owner, who
// has the catalogue list its rows again). A trip's row stands for its first recording
// below it: playing it (double click, Enter), and the next and previous rows, go to
// recording rows only (PlayableRow, NextRow, PreviousRow). In the files view these are the
// plain rules: the row itself, the next row wrapping to row 0, the row before but not
// above row 0.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/card_list_sink.h"
#include "catalogue/ui/skinned_list_panel.h"

namespace kestro {

class CardListPanel : public SkinnedListPanel, public CardListSink {
    Q_OBJECT

  public:
    static constexpr int kTitleWidth = 156;
    static constexpr int kLengthWidth = 86;

    explicit CardListPanel(QWidget* parent = nullptr);

    // CardListSink (user-interface thread; UiThreadCardListSink hands worker fills over).
    void BeginUpdate() override;
    void Clear() override;
    void AppendRow(const CardListRow& row) override;
    void EndUpdate() override;

    // The card's catalogue is listed (set and cleared by the drive handling).
    void SetCardListReady(bool ready) { m_cardListReady = ready; }
    bool CardListReady() const { return m_cardListReady; }

    // The trips view is shown (its header title); the rows come from the catalogue.
    bool TripView() const { return m_tripView; }
    void SetTripView(bool trips);

    // The trip of a row's recording (-1 for none); a trip's own row in the trips view.
    int RowTrip(int row) const;
    bool IsTripRow(int row) const;
    // The recording row that stands for `row`: a trip's row gives the row below it.
    int PlayableRow(int row) const;
    // The recording row after / before `row`, skipping trip rows: the next one wraps to the
    // first recording row, the previous one stays at `row` when there is none above it.
    int NextRow(int row) const;
    int PreviousRow(int row) const;

  signals:
    // The user switched the view with a click on the header.
    void ListViewChosen(bool trips);
    void PlayFromCard(int row, int rowData);
    void TestMode(int mode);
    void Capture();

  protected:
    bool ListKeyEvent(QKeyEvent* event) override;
    void ListDoubleClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool RowExportable(int row) const override;  // rows of a listed card

  private:
    struct RowTripInfo {
        int trip = -1;
        bool head = false;
    };

    // Posts UM_PLAY_FROM_CARD for the first selected row (a trip's row: the recording row
    // below it); false when none is selected.
    bool PlayFirstSelected();
    void ShowViewTitle();

    std::vector<RowTripInfo> m_rowTrips;  // one per row, as appended
    bool m_tripView = false;
    bool m_cardListReady = false;
    int m_exerciseKeyDown = 0;  // F1..F4 pressed with Alt and not yet released; 0 none
};

}  // namespace kestro
