#pragma once
// An ordered list of texts as a Qt model. Every list of the program (playlist titles, paths,
// search results, the play queue) is one of these, so the list index error has one source.
// The window thread changes it; const reads may come from other threads while it does not.

#include <QAbstractListModel>
#include <QStringList>

class TextList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TextList(QObject *parent = nullptr);

    int count() const { return int(m_texts.size()); }
    const QStringList &texts() const { return m_texts; }
    // Throws ListIndexError for a row that does not exist.
    const QString &at(int row) const;

    // Virtual so that a list keeping more per row (the paths) stays in step however it is changed.
    virtual void append(const QString &text);
    virtual void append(const QStringList &texts);
    // A row that does not exist is left alone: nothing changes and nothing is thrown.
    virtual void removeAt(int row);
    virtual void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_texts;
};
