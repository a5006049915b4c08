// A card list that records every fill it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/card_list_sink.h"

namespace kestro::test {

class RecordingListSink : public CardListSink {
  public:
    std::vector<std::vector<CardListRow>> fills;  // one per completed fill
    std::vector<CardListRow> rows;                // the list as it stands

    void BeginUpdate() override {
        EXPECT_FALSE(m_updating) << "fills overlap";
        m_updating = true;
    }
    void Clear() override {
        EXPECT_TRUE(m_updating);
        rows.clear();
    }
    void AppendRow(const CardListRow& row) override {
        EXPECT_TRUE(m_updating);
        rows.push_back(row);
    }
    void EndUpdate() override {
        EXPECT_TRUE(m_updating);
        m_updating = false;
        fills.push_back(rows);
    }

    std::vector<int> RowData() const {
        std::vector<int> data;
        for (const CardListRow& row : rows) {
            data.push_back(row.rowData);
        }
        return data;
    }

  private:
    bool m_updating = false;
};

}  // namespace kestro::test
