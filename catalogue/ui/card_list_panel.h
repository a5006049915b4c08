// CardListPanel: the card list panel. A CReportCtrl (control 1017) with the columns
// " ▲         Date Time" and "      Playtime", a picture per row (event, driving, parking)
// and the entry number behind every row, hosted by a CSkinScrollWnd with the skin of
// picture 495. It receives the catalogue's rows as the CardListSink.
//
// What the user does reaches the main window as window messages posted to the message
// target (and as the signals of the same name):
//   UM_PLAY_FROM_CARD (1049) wParam row, lParam the row's data: double click or Enter on
//     the first selected row (nothing without a selected row);
//   UM_TEST_MODE (1924) wParam 1..4: Alt+F1..Alt+F4 released;
//   UM_CAPTURE (1224): F10 released, alone or with Alt.
// Esc, F1..F4 and F10 pressed are swallowed; so is Enter when a row is selected.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "catalogue/card_list_sink.h"

namespace kestro {

class CReportCtrl;
class CSkinScrollWnd;

class CardListPanel : public QWidget, public CardListSink {
    Q_OBJECT

  public:
    static constexpr int kListId = 1017;
    static constexpr int kSkinBitmap = 495;
    static constexpr int kImageEvent = 343;
    static constexpr int kImageDriving = 344;
    static constexpr int kImageParking = 345;
    static constexpr uint32_t kBackgroundBgr = 0x1B1B1B;
    static constexpr int kTitleWidth = 156;
    static constexpr int kLengthWidth = 86;

    static constexpr int UM_PLAY_FROM_CARD = 1049;
    static constexpr int UM_CAPTURE = 1224;
    static constexpr int UM_TEST_MODE = 1924;

    explicit CardListPanel(QWidget* parent = nullptr);
    ~CardListPanel() override;

    // Where the window messages go (the main view); none when null.
    void SetMessageTarget(QObject* target) { m_target = target; }

    CReportCtrl* List() const { return m_list; }
    CSkinScrollWnd* ScrollHost() const { return m_host; }

    // CardListSink (user-interface thread; UiThreadCardListSink hands worker fills over).
    void BeginUpdate() override;
    void Clear() override;
    void AppendRow(const CardListRow& row) override;
    void EndUpdate() override;

    // Selection helpers of the view.
    int RowCount() const;
    int FirstSelectedRow() const;  // -1 when none
    int RowData(int row) const;    // the entry number; 0 for a row that does not exist
    // Selects only `row`, makes it the focused row, scrolls it into view and focuses the list.
    void SelectRow(int row);

    // The card's catalogue is listed (set and cleared by the drive handling).
    void SetCardListReady(bool ready) { m_cardListReady = ready; }
    bool CardListReady() const { return m_cardListReady; }
    // Set by a double click that played a row; cleared once the graph panel has redrawn.
    bool ItemChosen() const { return m_itemChosen; }
    void ClearItemChosen() { m_itemChosen = false; }

  signals:
    void PlayFromCard(int row, int rowData);
    void TestMode(int mode);
    void Capture();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Posts UM_PLAY_FROM_CARD for the first selected row; false when none is selected.
    bool PlayFirstSelected();
    void Post(int number, intptr_t wParam, intptr_t lParam);

    CReportCtrl* m_list = nullptr;
    CSkinScrollWnd* m_host = nullptr;
    QPointer<QObject> m_target;
    bool m_cardListReady = false;
    bool m_itemChosen = false;
};

}  // namespace kestro
