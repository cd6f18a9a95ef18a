// The list view of every list: rows of one height, so a change of the rows costs the same at
// any length, while rows stand, scroll and are hit where a list shows them.

#include "UniformListView.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Rows "row N"; counts every index the view asks for.
class CountingModel : public QAbstractListModel {
public:
    int rows = 0;
    mutable long asked = 0;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows; }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        ++asked;
        return QAbstractListModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("row %1").arg(index.row())) : QVariant();
    }
    void removeFirst(int at)
    {
        beginRemoveRows({}, at, at);
        --rows;
        endRemoveRows();
    }
    void append(int count)
    {
        beginInsertRows({}, rows, rows + count - 1);
        rows += count;
        endInsertRows();
    }
};

class FixedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 13};
    }
};

struct Shown {
    CountingModel model;
    UniformListView view;
    explicit Shown(int rows)
    {
        model.rows = rows;
        view.setItemDelegate(new FixedRows(&view));
        view.setModel(&model);
        view.resize(200, 13 * 10 + 2 * view.frameWidth());
        view.show();
    }
};

} // namespace

class TestUniformList : public QObject {
    Q_OBJECT

private slots:
    void rowsStandOneHeightApartAndScrollByRows();
    void changesAskForTheShownRowsOnly_data();
    void changesAskForTheShownRowsOnly();
};

void TestUniformList::rowsStandOneHeightApartAndScrollByRows()
{
    Shown s(1000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    QCOMPARE(s.view.rowHeight(), 13);
    QCOMPARE(s.view.visualRect(s.model.index(3, 0)), QRect(0, 39, s.view.viewport()->width(), 13));
    QCOMPARE(s.view.verticalScrollBar()->maximum(), 990); // the last page shows ten rows

    s.view.scrollTo(s.model.index(500, 0));
    QCOMPARE(s.view.verticalScrollBar()->value(), 491); // just into view, at the bottom
    QCOMPARE(s.view.indexAt(QPoint(5, 9 * 13 + 1)).row(), 500);
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, QPoint(5, 9 * 13 + 1));
    QCOMPARE(s.view.currentIndex().row(), 500);
    QVERIFY(s.view.selectionModel()->isSelected(s.model.index(500, 0)));

    // Removing rows at the end brings the range in: the last row stays at the bottom.
    s.view.scrollTo(s.model.index(999, 0));
    for (int i = 0; i < 5; ++i)
        s.model.removeFirst(s.model.rows - 1);
    QCoreApplication::processEvents();
    QCOMPARE(s.view.verticalScrollBar()->maximum(), 985);
    QCOMPARE(s.view.indexAt(QPoint(5, 9 * 13 + 1)).row(), 994);
    QVERIFY(!s.view.indexAt(QPoint(5, 10 * 13 + 1)).isValid()); // below the last row
}

void TestUniformList::changesAskForTheShownRowsOnly_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("remove a row") << "remove";
    QTest::newRow("append rows") << "append";
}

void TestUniformList::changesAskForTheShownRowsOnly()
{
    // A view that placed every row again would ask for each of the 200 000.
    QFETCH(QString, change);
    Shown s(200000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.view.scrollTo(s.model.index(100000, 0));
    QCoreApplication::processEvents();
    s.model.asked = 0;
    if (change == QLatin1String("remove"))
        s.model.removeFirst(50000);
    else
        s.model.append(100000);
    QCoreApplication::processEvents();
    s.view.repaint();
    QVERIFY2(s.model.asked < 1000, qPrintable(QString::number(s.model.asked)));
}

QTEST_MAIN(TestUniformList)
#include "tst_uniformlist.moc"
