// The key help: a dark panel over the main window listing every key of the key table
// (app/key_table.h) with what it does, in the interface language. The list is made from the
// table each time it is shown, so a key added to the table appears here by itself. Any key
// or click in the main window closes it (and does nothing else).
//
// A child of the view, covering it; user-interface thread only.
#pragma once

#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace kestro {

class KeyHelpOverlay : public QWidget {
    Q_OBJECT

  public:
    explicit KeyHelpOverlay(QWidget* view);
    ~KeyHelpOverlay() override;
    KeyHelpOverlay(const KeyHelpOverlay&) = delete;
    KeyHelpOverlay& operator=(const KeyHelpOverlay&) = delete;

    // Fills the list in the current language, covers the view and takes the next key or
    // click.
    void Open();
    void Close();
    bool IsOpen() const { return isVisible(); }

    // What the panel shows, for the tests: its title, then one "key\tdescription" line per
    // key of the table in its order, then the closing hint.
    QStringList Lines() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Fill();

    QWidget* m_panel = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QStringList m_lines;
    bool m_filtering = false;  // the application's events pass through eventFilter
};

}  // namespace kestro
