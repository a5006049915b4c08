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
        EXPECT_FALSE(updating_) << "fills overlap";
        updating_ = true;
    }
    void Clear() override {
        EXPECT_TRUE(updating_);
        rows.clear();
    }
    void AppendRow(const CardListRow& row) override {
        EXPECT_TRUE(updating_);
        rows.push_back(row);
    }
    void EndUpdate() override {
        EXPECT_TRUE(updating_);
        updating_ = false;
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
    bool updating_ = false;
};

}  // namespace kestro::test
