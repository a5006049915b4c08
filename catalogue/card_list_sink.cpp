/*
 * Buffers the rows of a fill and turns EndUpdate into one queued call that repeats the fill on the
 * panel.
 */
#include "catalogue/card_list_sink.h"

#include <QMetaObject>

#include <utility>

namespace kestro {

UiThreadCardListSink::UiThreadCardListSink(QObject* context, CardListSink& panel)
    : m_context(context), m_panel(panel) {}

void UiThreadCardListSink::BeginUpdate() {
    m_rows.clear();
}

void UiThreadCardListSink::Clear() {
    m_rows.clear();
}

void UiThreadCardListSink::AppendRow(const CardListRow& row) {
    m_rows.push_back(row);
}

void UiThreadCardListSink::EndUpdate() {
    QObject* const context = m_context;
    // Always queued, so fills from a build and from a button keep their order.
    CardListSink* const panel = &m_panel;
    // std::exchange moves the rows into the lambda and leaves m_rows empty, so the queued call
    // owns its rows and uses no member of this sink.
    QMetaObject::invokeMethod(
        context,
        [panel, rows = std::exchange(m_rows, {})] {
            panel->BeginUpdate();
            panel->Clear();
            for (const CardListRow& row : rows) {
                panel->AppendRow(row);
            }
            panel->EndUpdate();
        },
        Qt::QueuedConnection);
}

}  // namespace kestro
