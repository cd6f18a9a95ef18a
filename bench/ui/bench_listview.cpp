// The playlist's list on 100 000 rows, as the main window shows it (its size, font, delegate):
// filling it, a full repaint, scrolling by the bar and by the wheel, and selecting by key and
// by click. Each figure is the median of many runs, in microseconds, the event loop included.
// Usage: bench_listview [rounds=3] [qlistview]; rounds repeat the whole table. With qlistview
// the same rows, delegate and size go to a plain QListView with uniform item sizes instead, for
// comparison (its batched layout mode would spread the same per-row work over later passes of
// the event loop, outside these timings).

#include "ListBox.h"
#include "PlaylistDelegate.h"
#include "Timing.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRows = 100000;

QStringList titles()
{
    QStringList t;
    t.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        t.append(QStringLiteral("Artist %1 - A rather long song title number %2").arg(i % 13).arg(i));
    return t;
}

void row(const char *what, double ms)
{
    std::printf("%-52s %10.1f us\n", what, ms * 1e3);
}

void wheel(QWidget *viewport, int steps)
{
    const QPoint at(50, 50);
    QWheelEvent e(at, viewport->mapToGlobal(at), {}, QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
}

// QListView places rows by their size hint: as wide as the viewport, as the playlist's rows.
class WideRows final : public PlaylistDelegate {
public:
    using PlaylistDelegate::PlaylistDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *view = static_cast<const QAbstractItemView *>(parent());
        return {view->viewport()->width(), PlaylistDelegate::sizeHint(option, index).height()};
    }
};

void select(QAbstractItemView &list, int row)
{
    if (auto *box = qobject_cast<ListBox *>(&list)) {
        box->setItemIndex(row);
        return;
    }
    const QModelIndex index = list.model()->index(row, 0);
    list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list.scrollTo(index);
}

void table(QAbstractItemView &list, TextList &items, const QStringList &rows)
{
    QScrollBar *bar = list.verticalScrollBar();
    row("fill 100 000 rows into the shown list",
        medianMs(9, [&] { items.clear(); QApplication::processEvents(); },
                 [&] { items.append(rows); list.repaint(); }));
    row("repaint the whole list", medianMs(51, [] {}, [&] { list.viewport()->repaint(); }));
    int at = 0;
    row("scroll bar to another place, repainted",
        medianMs(51, [&] { at = (at + 37813) % bar->maximum(); },
                 [&] { bar->setValue(at); list.viewport()->repaint(); }));
    row("wheel, one notch down, repainted",
        medianMs(51, [&] { bar->setValue(50000); }, [&] { wheel(list.viewport(), 1); list.viewport()->repaint(); }));
    row("key Down, repainted",
        medianMs(51, [&] { select(list, 50000); }, [&] { QTest::keyClick(&list, Qt::Key_Down); list.viewport()->repaint(); }));
    row("key PageDown, repainted",
        medianMs(51, [&] { select(list, 50000); }, [&] { QTest::keyClick(&list, Qt::Key_PageDown); list.viewport()->repaint(); }));
    row("key End from the middle, repainted",
        medianMs(51, [&] { select(list, 50000); }, [&] { QTest::keyClick(&list, Qt::Key_End); list.viewport()->repaint(); }));
    row("click on a shown row, repainted",
        medianMs(51, [&] { select(list, 50000); },
                 [&] { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 5 * 13 + 6)); list.viewport()->repaint(); }));
    row("select a far row from the program (setItemIndex)",
        medianMs(51, [&] { select(list, 10); }, [&] { select(list, 90000); list.viewport()->repaint(); }));
    row("remove the selected middle row",
        medianMs(51, [&] { select(list, items.count() / 2); },
                 [&] { items.removeAt(list.currentIndex().row()); list.viewport()->repaint(); }));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const bool qlistview = argc > 2 && QByteArray(argv[2]) == "qlistview";
    ListBox box;
    box.setLimeOnBlack(QStringLiteral("Tahoma"), 8);
    QListView plain;
    TextList plainRows;
    plain.setUniformItemSizes(true);
    plain.setModel(&plainRows);
    plain.setFont(box.font());
    plain.setPalette(box.palette());
    QAbstractItemView &list = qlistview ? static_cast<QAbstractItemView &>(plain) : box;
    TextList &items = qlistview ? plainRows : box.items();
    const auto marked = [] { return 3; };
    if (qlistview)
        plain.setItemDelegate(new WideRows(&box, marked)); // the row height of the program's lists
    else
        box.setItemDelegate(new PlaylistDelegate(&box, marked));
    list.resize(375, 283);
    list.show();
    (void)QTest::qWaitForWindowExposed(&list);
    list.setFocus();
    const QStringList rows = titles();
    for (int r = 0; r < rounds; ++r) {
        std::printf("-- round %d\n", r + 1);
        table(list, items, rows);
    }
    return 0;
}
