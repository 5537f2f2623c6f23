#pragma once
// CSkinList: a report list whose rows carry their own text and background
// colours, taken from the list's colours when a row is inserted (so rows filled
// before the skin keep the system colours). KELT_SKIN_APPLY: background and text
// entry 0 and 3, selection entry 4 with entry-5 text; the header's face entry 0,
// its text entry 20 left-aligned 10 pixels in, and a two-pixel underline in
// entry 3. Row numbers out of range give -1 (insert, first selected) or 0/false.

#include <QTreeWidget>
#include <cstdint>

namespace ui {

class CSkinList : public QTreeWidget {
public:
    explicit CSkinList(QWidget* parent = nullptr);

    // The row's index, or -1 for a row number outside 0..count.
    int InsertItem(int row, const QString& text);
    int GetFirstSelectedItem() const;
    bool SelectItem(int row, bool scrollIntoView);
    bool SetItemData(int row, uint64_t value);
    uint64_t GetItemData(int row) const;

    QColor RowText(int row) const;
    QColor RowBack(int row) const;
    QColor HeaderText() const { return m_clrHeaderText; }

protected:
    bool event(QEvent* event) override;

private:
    QColor m_clrText;
    QColor m_clrBack;
    QColor m_clrHeaderText;
};

}  // namespace ui
