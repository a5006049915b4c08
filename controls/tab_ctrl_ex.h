// CTabCtrlEx: the tab control above the list panels, painted entirely by itself. Tabs are
// 98 by 38 pixels in one row; the pages (child windows of the control) lie below the row.
//
// Pictures follow the selection, not the tab: the selected tab shows picture 0 of the
// image list and every other tab that has an image shows picture 1.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kestro {

class CTabCtrlEx : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTabWidth = 98;
    static constexpr int kTabHeight = 38;

    explicit CTabCtrlEx(QWidget* parent = nullptr, int id = 0);

    int Id() const { return m_id; }

    // Inserts a tab before `index` (at the end when past it); `image` -1 for none. Returns
    // the new tab's index. The first tab inserted becomes the selected one.
    int InsertItem(int index, const QString& text, int image = -1);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_curSel; }
    // Selects a tab without notifications; returns the previous selection (-1 none).
    int SetCurSel(int index);

    void SetImageList(const QList<QPixmap>& images);
    const QList<QPixmap>& GetImageList() const { return m_images; }

    // A tab's rectangle in the control.
    QRect GetItemRect(int index) const;
    // The picture drawn on tab `index` (0 or 1), or -1 when it shows none.
    int PictureShownOn(int index) const;

  signals:
    // A click on another tab: a handler may set *cancel to keep the present selection.
    void SelChanging(int current, bool* cancel);
    // The selection changed through a click.
    void SelChanged(int current);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    struct Item {
        QString text;
        int image = -1;
    };
    int m_id = 0;
    QList<Item> m_items;
    QList<QPixmap> m_images;
    int m_curSel = -1;
};

}  // namespace kestro
