// The playlist's rows and the now-playing marker, read from the pixels the list paints.

#include "Guard.h"
#include "ScrollBar.h"
#include "Windows4.h"

#include <QAbstractItemView>
#include <QScopedPointer>
#include <QScreen>
#include <QToolButton>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kRow = 13;
const QColor kLime(0, 255, 0);

void fiveSongs()
{
    QStringList titles, paths;
    for (int i = 1; i <= 5; ++i) {
        titles << QStringLiteral("short%1.mp3").arg(i);
        paths << Windows4::fixture(titles.last());
    }
    Windows4::setPlaylist(titles, paths);
}

QImage listPixels()
{
    return Form1->lbPlaylist->viewport()->grab().toImage();
}

// The marker's frame: the row's left and right columns carry the row's text colour, which an
// ordinary row (title 2 px in, black around it) never has there.
bool framed(const QImage &list, int row, const QColor &colour)
{
    const int middle = row * kRow + kRow / 2;
    return list.pixelColor(0, middle) == colour && list.pixelColor(list.width() - 1, middle) == colour
        && list.pixelColor(list.width() / 2, row * kRow) == colour;
}

// The list as it is on screen now, not painted afresh as grab() would.
QImage listOnScreen()
{
    QWidget *viewport = Form1->lbPlaylist->viewport();
    const QPoint at = viewport->mapTo(Form1, QPoint(0, 0));
    return Form1->screen()->grabWindow(Form1->winId(), at.x(), at.y(), viewport->width(), viewport->height()).toImage();
}

bool anyRowFramed(const QImage &list, int rows)
{
    for (int row = 0; row < rows; ++row)
        if (framed(list, row, kLime))
            return true;
    return false;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestMarker : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        fiveSongs();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() { m_w.reset(); }

    void rowsAreThirteenPixelsLimeOnBlack();
    void noMarkerBeforeAnySong();
    void marksCurrentSongWhilePlayingAndPaused();
    void markerOnSelectedRowUsesSelectionTextColour();
    void stopRemovesTheMarker();
    void currentSongNamingNoRowDrawsNothing_data();
    void currentSongNamingNoRowDrawsNothing();
    void tickRepaintsOnlyWhenTheMarkerMoves();
    void stopDuringTheDelayLeavesNoMarker();
    void paintMarkerChecksTheRow();

private:
    QScopedPointer<Windows4> m_w;
};

void TestMarker::rowsAreThirteenPixelsLimeOnBlack()
{
    ListBox *list = Form1->lbPlaylist;
    for (int row = 0; row < 5; ++row)
        QCOMPARE(list->visualRect(list->items().index(row)).height(), kRow);
    QCOMPARE(list->visualRect(list->items().index(3)).top(), 3 * kRow);

    const QImage pixels = listPixels();
    bool limeText = false;
    for (int x = 2; x < 80 && !limeText; ++x)
        for (int y = 0; y < kRow && !limeText; ++y)
            limeText = pixels.pixelColor(x, y).green() > 200 && pixels.pixelColor(x, y).red() < 80;
    QVERIFY(limeText);
    // Titles start 2 px in: the first two columns stay black, on every row but the one with
    // the keyboard focus, whose dotted rectangle inverts the black.
    const int focused = list->currentIndex().row();
    QVERIFY(focused >= 0);
    for (int y = 0; y < 5 * kRow; ++y) {
        if (y / kRow == focused)
            continue;
        QCOMPARE(pixels.pixelColor(0, y), QColor(Qt::black));
        QCOMPARE(pixels.pixelColor(1, y), QColor(Qt::black));
    }
    int white = 0;
    for (int y = focused * kRow; y < (focused + 1) * kRow; ++y) {
        QVERIFY(pixels.pixelColor(0, y) == Qt::white || pixels.pixelColor(0, y) == Qt::black);
        white += pixels.pixelColor(0, y) == Qt::white;
    }
    QVERIFY(white >= 3 && white < kRow); // dotted, not solid
}

void TestMarker::noMarkerBeforeAnySong()
{
    Form1->whatTimer();
    QVERIFY(!anyRowFramed(listPixels(), 5));
}

void TestMarker::marksCurrentSongWhilePlayingAndPaused()
{
    currentSong = 2;
    Form1->playSong(2);
    QTest::qWait(150); // one tick of the marker timer
    QImage pixels = listPixels();
    QVERIFY(framed(pixels, 2, kLime));
    for (int row : {0, 1, 3, 4})
        QVERIFY2(!framed(pixels, row, kLime), qPrintable(QString::number(row)));

    BASS_ChannelPause(songStream);
    Form1->whatTimer();
    QVERIFY(framed(listPixels(), 2, kLime));

    // The marker follows currentSong, not the row that was started.
    currentSong = 4;
    Form1->whatTimer();
    pixels = listPixels();
    QVERIFY(framed(pixels, 4, kLime));
    QVERIFY(!framed(pixels, 2, kLime));
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestMarker::markerOnSelectedRowUsesSelectionTextColour()
{
    currentSong = 1;
    Form1->playSong(1);
    Form1->lbPlaylist->setItemIndex(1);
    const QColor selectedText = Form1->lbPlaylist->palette().color(QPalette::Active, QPalette::HighlightedText);
    const QColor inactiveText = Form1->lbPlaylist->palette().color(QPalette::Inactive, QPalette::HighlightedText);
    const QImage pixels = listPixels();
    QVERIFY(framed(pixels, 1, selectedText) || framed(pixels, 1, inactiveText));
    QVERIFY(selectedText != QColor(Qt::black));
}

void TestMarker::stopRemovesTheMarker()
{
    currentSong = 0;
    Form1->playSong(0);
    QVERIFY(framed(listPixels(), 0, kLime));
    BASS_ChannelStop(songStream);
    Form1->whatTimer();
    QVERIFY(!anyRowFramed(listPixels(), 5));
}

void TestMarker::currentSongNamingNoRowDrawsNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("past the end") << 5;
    QTest::newRow("-1") << -1;
}

void TestMarker::currentSongNamingNoRowDrawsNothing()
{
    QFETCH(int, row);
    currentSong = 0;
    Form1->playSong(0);
    currentSong = row;
    QTest::qWait(350); // several ticks of the marker timer
    QVERIFY(!anyRowFramed(listPixels(), 5));
    QVERIFY(m_w->boxes.shown.isEmpty());

    // The playlist emptied under a playing song: still nothing shown and no error.
    Windows4::setPlaylist({});
    currentSong = 0;
    QTest::qWait(250);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestMarker::tickRepaintsOnlyWhenTheMarkerMoves()
{
    currentSong = 3;
    Form1->playSong(3);
    Form1->whatTimer();
    QCoreApplication::processEvents();

    PaintCounter paints(Form1->lbPlaylist->viewport());
    Form1->what->stop(); // only the ticks below
    Form1->whatTimer();
    Form1->whatTimer();
    QCoreApplication::processEvents();
    QCOMPARE(paints.count, 0);

    BASS_ChannelStop(songStream);
    Form1->whatTimer();
    QTRY_VERIFY(paints.count > 0);
}

void TestMarker::stopDuringTheDelayLeavesNoMarker()
{
    Form1->sbdelay->setValue(10);
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    BASS_ChannelStop(songStream); // row 0 has ended by itself
    QTest::qWait(250);
    guarded(Form1, [] { Form1->tplaynextTimer(); }); // the wait between songs begins

    // Pressing Stop ends the wait: row 1 starts and shows its marker, and the release stops it,
    // all between two ticks of the marker timer.
    Form1->what->stop();
    QTest::mousePress(Form1->btnStop, Qt::LeftButton);
    QCOMPARE(currentSong, 1);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCoreApplication::processEvents();
    // The advance selected the row: the marker takes the selection's text colour.
    const QPalette palette = Form1->lbPlaylist->palette();
    const auto marked = [&palette](const QImage &list) {
        return framed(list, 1, palette.color(QPalette::Active, QPalette::HighlightedText))
            || framed(list, 1, palette.color(QPalette::Inactive, QPalette::HighlightedText));
    };
    QVERIFY(marked(listOnScreen()));
    QTest::mouseRelease(Form1->btnStop, Qt::LeftButton);
    QVERIFY(stoppedByUser);
    Form1->what->start();

    QTest::qWait(300);
    const QImage after = listOnScreen();
    QVERIFY(!marked(after));
    QVERIFY(!anyRowFramed(after, 5));
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestMarker::paintMarkerChecksTheRow()
{
    for (int row : {-1, 5}) {
        try {
            Form1->paintMarker(row);
            QFAIL("no list index error");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (%1)").arg(row));
        }
    }
    Form1->paintMarker(4); // an existing row: no error
}

QTEST_MAIN(TestMarker)
#include "tst_marker.moc"
