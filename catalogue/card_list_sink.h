// Where the catalogue's rows go: the card list panel implements CardListSink. The catalogue
// fills it from the thread that runs a build or from the user-interface thread (category
// buttons), never two fills at once; UiThreadCardListSink hands every fill to the panel on
// its own thread.
#pragma once

#include <QObject>

#include <string>
#include <vector>

namespace kestro {

// One row of the card list.
struct CardListRow {
    std::string title;      // column 0: FormatEntryTitle
    std::string length;     // column 1: playing time "%02d:%02d"
    int image = -1;         // 0 event, 1 driving, 2 parking; -1 an unknown type letter: no picture
    int rowData = 0;        // the entry number (a trip's row: the entry of its first row below)
    int trip = -1;          // the trip the row's entry belongs to, -1 for none
    bool tripHead = false;  // the trips view: the row of a trip itself, heading its recordings

    friend bool operator==(const CardListRow&, const CardListRow&) = default;
};

class CardListSink {
  public:
    virtual ~CardListSink() = default;
    // A fill is BeginUpdate, Clear, AppendRow for every row, EndUpdate.
    virtual void BeginUpdate() {}  // lock window updates of the view and the list
    // Releases every row's data, deletes all rows, background colour 0x1B1B1B.
    virtual void Clear() = 0;
    virtual void AppendRow(const CardListRow& row) = 0;
    virtual void EndUpdate() {}  // unlock window updates
};

// Collects the rows of a fill and replays the whole fill into `panel` on the thread of
// `context` (the panel widget), in the order the fills were made. `context` must outlive
// the fills (the window ends its workers before it destroys the panel); a fill still queued
// when `context` is destroyed is dropped with it.
class UiThreadCardListSink : public CardListSink {
  public:
    UiThreadCardListSink(QObject* context, CardListSink& panel);

    void BeginUpdate() override;
    void Clear() override;
    void AppendRow(const CardListRow& row) override;
    void EndUpdate() override;

  private:
    QObject* const m_context;
    CardListSink& m_panel;
    // The fill being collected; used by one filling thread at a time (the catalogue never
    // fills twice at once).
    std::vector<CardListRow> m_rows;
};

}  // namespace kestro
