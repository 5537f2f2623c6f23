/*
 * Offers a tree widget as a flat list addressed by row number, each row being a top-level item.
 * Text and background colours are held as members and stamped on a row when it is inserted, while
 * the skin event replaces those members and recolours the palette and the header. Methods that
 * take a row report a bad one by -1, false or 0, except the two colour readers, which need an
 * existing row.
 */
#include "ui/controls/skin_list.h"

#include <QHeaderView>

#include "ui/controls/skin_message.h"

namespace ui {

namespace {

// The caller's value lies under this role in column 0, apart from the shown text.
constexpr int kDataRole = Qt::UserRole;

}  // namespace

CSkinList::CSkinList(QWidget* parent)
    : QTreeWidget(parent),
      m_clrText(palette().color(QPalette::Text)),
      m_clrBack(palette().color(QPalette::Base)),
      m_clrHeaderText(palette().color(QPalette::ButtonText))
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int CSkinList::InsertItem(int row, const QString& text)
{
    // With three rows, 0 to 3 are accepted and 3 appends. The test comes before the allocation, so
    // a refused row creates no item.
    if (row < 0 || row > topLevelItemCount()) return -1;
    auto* item = new QTreeWidgetItem(QStringList{text});
    // A list without columns still gets column 0 coloured, which is the one RowText and RowBack
    // read.
    for (int column = 0; column < std::max(1, columnCount()); ++column) {
        item->setForeground(column, m_clrText);
        item->setBackground(column, m_clrBack);
    }
    // The tree owns the item from here on and deletes it.
    insertTopLevelItem(row, item);
    return row;
}

// In single-selection mode the first selected row is the only one; -1 means none.
int CSkinList::GetFirstSelectedItem() const
{
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->isSelected()) return row;
    return -1;
}

bool CSkinList::SelectItem(int row, bool scrollIntoView)
{
    // Qt returns null for a row out of range, negative ones included.
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) return false;
    // In single-selection mode making an item current also selects it.
    setCurrentItem(item);
    if (scrollIntoView) scrollToItem(item);
    return true;
}

bool CSkinList::SetItemData(int row, uint64_t value)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) return false;
    // Stored as qulonglong so that GetItemData gets all 64 bits back through toULongLong.
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(value));
    return true;
}

uint64_t CSkinList::GetItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // A 0 may be a stored 0, a row with no value set or a row that does not exist; callers that
    // must tell these apart need another check.
    return item != nullptr ? item->data(0, kDataRole).toULongLong() : 0;
}

QColor CSkinList::RowText(int row) const
{
    return topLevelItem(row)->foreground(0).color();
}

QColor CSkinList::RowBack(int row) const
{
    return topLevelItem(row)->background(0).color();
}

bool CSkinList::event(QEvent* event)
{
    if (event->type() != KeltSkinApplyEvent()) return QTreeWidget::event(event);
    // Rows inserted from now on take these colours; the loop in InsertItem is where they reach the
    // items.
    m_clrText = SkinColour(3);
    m_clrBack = SkinColour(0);
    m_clrHeaderText = SkinColour(20);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, m_clrBack);
    colours.setColor(QPalette::Window, m_clrBack);
    colours.setColor(QPalette::Button, m_clrBack);
    colours.setColor(QPalette::Text, m_clrText);
    colours.setColor(QPalette::Highlight, SkinColour(4));
    colours.setColor(QPalette::HighlightedText, SkinColour(5));
    // Set once, after all roles are filled in, so the list changes its colours in one go.
    setPalette(colours);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header sections are coloured by a style sheet, with the colours passed as names. Their
    // order must match the placeholders: background, text, bottom line.
    header()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; color: %2; padding-left: 10px;"
                       " border: none; border-bottom: 2px solid %3; }")
            .arg(SkinColour(0).name(), m_clrHeaderText.name(), SkinColour(3).name()));
    return true;
}

}  // namespace ui
