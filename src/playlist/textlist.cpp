/*
 * Keeps the rows in one string list and announces changes to attached views. Each mutator first
 * turns away calls that would change nothing, then alters m_texts strictly between the matching
 * begin and end calls, which views rely on to keep their indexes and selection right.
 */
#include "textlist.h"

#include "errors.h"

TextList::TextList(QObject *parent) : QAbstractListModel(parent) {}

const QString &TextList::at(int row) const
{
    if (row < 0 || row >= m_texts.size())
        throw ListIndexError(row);
    return m_texts.at(row);
}

void TextList::append(const QString &text)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_texts.append(text);
    endInsertRows();
}

void TextList::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int first = count();
    // The last row is inclusive: with 3 rows held and 2 added, the range is 3 to 4. An empty batch
    // would give a last row before the first, hence the early return.
    beginInsertRows({}, first, first + int(texts.size()) - 1);
    if (m_texts.isEmpty())
        m_texts = texts; // shares the rows instead of copying them one by one
    else
        m_texts.append(texts);
    endInsertRows();
}

void TextList::removeAt(int row)
{
    if (row < 0 || row >= m_texts.size())
        return;
    beginRemoveRows({}, row, row);
    m_texts.removeAt(row);
    endRemoveRows();
}

void TextList::clear()
{
    if (m_texts.isEmpty())
        return;
    beginResetModel();
    m_texts = QStringList(); // clear() would keep the capacity of the longest list ever held
    endResetModel();
}

int TextList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant TextList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_texts.at(index.row());
    return {};
}
