// Scroll bars, the program's own and those under its style, look as the base style draws them,
// and repaint without the thread pool.

#include "AppStyle.h"
#include "ScrollBar.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QScrollBar>
#include <QThread>
#include <QTest>

class TestBarPaint : public QObject {
    Q_OBJECT

private slots:
    void paintsAsTheBaseStyle_data();
    void paintsAsTheBaseStyle();
    void repaintWakesNoPoolThread_data();
    void repaintWakesNoPoolThread();

private:
    AppStyle m_style;
};

namespace {

void setUp(QScrollBar &bar, QStyle *style, Qt::Orientation orientation, QSize size, int value, bool enabled)
{
    bar.setStyle(style);
    bar.setOrientation(orientation);
    bar.setRange(0, 100);
    bar.setPageStep(1);
    bar.setValue(value);
    bar.setEnabled(enabled);
    bar.resize(size);
}

// Context switches of each thread of this process that Qt's pools started, by the name Qt
// gives them: a pool thread that took work has switched since.
QMap<QString, qint64> poolThreadSwitches()
{
    QMap<QString, qint64> switches;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("Thread (pooled)"))
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        qint64 n = 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.contains("voluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        switches.insert(task, n);
    }
    return switches;
}

} // namespace

void TestBarPaint::paintsAsTheBaseStyle_data()
{
    QTest::addColumn<bool>("own"); // the program's ScrollBar, or a plain one under its style
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    for (bool own : {true, false}) {
        const char *who = own ? "own bar" : "styled bar";
        QTest::addRow("%s: position bar, start", who) << own << Qt::Horizontal << QSize(212, 9) << 0 << true;
        QTest::addRow("%s: position bar, middle", who) << own << Qt::Horizontal << QSize(212, 9) << 50 << true;
        QTest::addRow("%s: position bar, end", who) << own << Qt::Horizontal << QSize(212, 9) << 100 << true;
        QTest::addRow("%s: odd size, disabled", who) << own << Qt::Horizontal << QSize(101, 23) << 37 << false;
        QTest::addRow("%s: vertical", who) << own << Qt::Vertical << QSize(16, 283) << 60 << true;
    }
}

void TestBarPaint::paintsAsTheBaseStyle()
{
    QFETCH(bool, own);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QSize, size);
    QFETCH(int, value);
    QFETCH(bool, enabled);
    ScrollBar ours;
    QScrollBar styled, whole;
    QScrollBar &tiled = own ? ours : styled;
    setUp(tiled, own ? ours.style() : &m_style, orientation, size, value, enabled);
    setUp(whole, m_style.baseStyle(), orientation, size, value, enabled);
    const QImage a = tiled.grab().toImage();
    const QImage b = whole.grab().toImage();
    QCOMPARE(a.size(), b.size());
    // A rectangle's translucent corner may be drawn once more where the tiles cut its edges:
    // a few pixels, a shade apart. A line or part drawn twice or lost differs far more.
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            ++differ;
            QVERIFY2(qAbs(qRed(p) - qRed(q)) <= 20 && qAbs(qGreen(p) - qGreen(q)) <= 20
                         && qAbs(qBlue(p) - qBlue(q)) <= 20,
                     qPrintable(QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(p, 0, 16).arg(q, 0, 16)));
        }
    }
    QVERIFY2(differ <= 8, qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
}

void TestBarPaint::repaintWakesNoPoolThread_data()
{
    QTest::addColumn<bool>("own");
    QTest::newRow("own bar") << true;
    QTest::newRow("styled bar") << false;
}

void TestBarPaint::repaintWakesNoPoolThread()
{
    QFETCH(bool, own);
    if (!QFile::exists(QStringLiteral("/proc/self/task")))
        QSKIP("no /proc to read the threads from");
    ScrollBar ours;
    QScrollBar styled;
    QScrollBar &bar = own ? ours : styled;
    // Longer than the position bar.
    setUp(bar, own ? ours.style() : &m_style, Qt::Horizontal, QSize(400, 16), 0, true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Pool threads of the paints before may still be on their way to sleep: wait until none
    // moves for a while, so that only this repaint's work is counted.
    QMap<QString, qint64> before = poolThreadSwitches();
    for (int tries = 0; tries < 40; ++tries) {
        QThread::msleep(50);
        const QMap<QString, qint64> now = poolThreadSwitches();
        if (now == before)
            break;
        before = now;
    }
    for (int v = 0; v <= 100; v += 10) {
        bar.setValue(v);
        bar.repaint();
    }
    QCOMPARE(poolThreadSwitches(), before);
}

QTEST_MAIN(TestBarPaint)
#include "tst_barpaint.moc"
