// The program's style draws scroll bars as its base style does, and without the thread pool.

#include "AppStyle.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QScrollBar>
#include <QTest>

class TestBarPaint : public QObject {
    Q_OBJECT

private slots:
    void paintsAsTheBaseStyle_data();
    void paintsAsTheBaseStyle();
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
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("position bar, start") << Qt::Horizontal << QSize(212, 9) << 0 << true;
    QTest::newRow("position bar, middle") << Qt::Horizontal << QSize(212, 9) << 50 << true;
    QTest::newRow("position bar, end") << Qt::Horizontal << QSize(212, 9) << 100 << true;
    QTest::newRow("odd size, disabled") << Qt::Horizontal << QSize(101, 23) << 37 << false;
    QTest::newRow("vertical") << Qt::Vertical << QSize(16, 283) << 60 << true;
}

void TestBarPaint::paintsAsTheBaseStyle()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QSize, size);
    QFETCH(int, value);
    QFETCH(bool, enabled);
    QScrollBar tiled, whole;
    setUp(tiled, &m_style, orientation, size, value, enabled);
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

void TestBarPaint::repaintWakesNoPoolThread()
{
    if (!QFile::exists(QStringLiteral("/proc/self/task")))
        QSKIP("no /proc to read the threads from");
    QScrollBar bar;
    setUp(bar, &m_style, Qt::Horizontal, QSize(400, 16), 0, true); // longer than the position bar
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QMap<QString, qint64> before = poolThreadSwitches();
    for (int v = 0; v <= 100; v += 10) {
        bar.setValue(v);
        bar.repaint();
    }
    QCOMPARE(poolThreadSwitches(), before);
}

QTEST_MAIN(TestBarPaint)
#include "tst_barpaint.moc"
