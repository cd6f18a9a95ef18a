// Text in every window at the desktop's scale (run at 1, 1.5 and 2): each caption fits its
// control, and where the desktop scales, every face is one that scales with it (a bitmap face
// is drawn at its own pixel size, tiny and spaced out). Run again on screens of several sizes
// and scales: every window opens on the visible screen.

#include "Dialogs.h"
#include "WindowStates.h"
#include "Windows4.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMargins>
#include <QScopeGuard>
#include <QScopedPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestScale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installWindowStates(qApp); }

    void init()
    {
        // The new object is built before reset deletes an old one, so cleanup has to empty the
        // pointer first or two sets of windows would exist for a moment.
        m_w.reset(new Windows4);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() { m_w.reset(); }

    void textFitsAndScales_data()
    {
        // The number is an index into the windows array of the test, so rows and array must keep
        // the same order.
        QTest::addColumn<int>("which");
        QTest::newRow("main") << 0;
        QTest::newRow("Jump") << 1;
        QTest::newRow("Enqueue") << 2;
        QTest::newRow("About") << 3;
    }
    void textFitsAndScales()
    {
        QFETCH(int, which);
        QWidget *windows[] = {Form1, Jump, Enq, AboutBox};
        QWidget *w = windows[which];
        // Row 0 needs no action because init has already shown the main window.
        if (which == 3)
            Form1->AboutTumblewick1->trigger();
        else if (which > 0)
            QTest::keyClick(Form1->lbPlaylist, which == 1 ? Qt::Key_J : Qt::Key_V);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const qreal scale = w->devicePixelRatioF();
        // The application reports the highest ratio among its screens, so a window on a screen of
        // lower scale fails here.
        QCOMPARE(scale, qApp->devicePixelRatio()); // the scale this run was started at

        int checked = 0;
        for (QLabel *label : w->findChildren<QLabel *>()) {
            // Visibility is asked relative to w, so a label hidden within the window is left out.
            if (label->text().isEmpty() || !label->isVisibleTo(w))
                continue;
            const QRect inside = label->contentsRect();
            const QFontMetrics metrics(label->font());
            // A wrapped label is measured by the height its text needs at the present width, a
            // plain one by the length of its single line. An exact fit passes.
            if (label->wordWrap())
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
            else
                QVERIFY2(metrics.horizontalAdvance(label->text()) <= inside.width(), qPrintable(label->text()));
            QVERIFY2(metrics.height() <= inside.height(), qPrintable(label->text()));
            // The geometry is in the parent's coordinates, so this catches a label that holds its
            // text but is itself cut off by the parent's edge.
            QVERIFY2(label->parentWidget()->rect().contains(label->geometry()), qPrintable(label->text()));
            checkFace(label->font(), scale, label->text());
            ++checked;
        }
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
            if (button->text().isEmpty() || !button->isVisibleTo(w))
                continue;
            // Strictly less, unlike the labels: a 75 pixel caption on a 75 pixel button fails.
            QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(button->text()) < button->width(),
                     qPrintable(button->text()));
            checkFace(button->font(), scale, button->text());
            ++checked;
        }
        // Without this a window in which no caption was found would pass with nothing measured.
        QVERIFY(checked > 0);
        if (which == 3)
            AboutBox->OKButtonClick();
    }

    void aboutKeepsItsBitmapFaceUnscaled()
    {
        if (qApp->devicePixelRatio() != 1 || !QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif")))
            QSKIP("the bitmap face is for an unscaled desktop where it is installed");
        Form1->AboutTumblewick1->trigger();
        // QFontInfo gives the face really in use; the font itself would only repeat the name that
        // was asked for.
        QCOMPARE(QFontInfo(AboutBox->ProductName->font()).family(), QStringLiteral("MS Sans Serif"));
    }

    void windowsOpenOnTheVisibleScreen();

    void frameReadings_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QMargins>("reported");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<QRect>("expected");
        const QRect main(402, 192, 387, 491);
        const QMargins guess(1, 24, 1, 1);
        QTest::newRow("framed") << main << QMargins(4, 30, 4, 4) << true << QRect(398, 162, 395, 525);
        QTest::newRow("not framed yet") << main << QMargins() << false << QRect(402, 192, 389, 516);
        // Margins read against a frame that is not there yet: no frame at all, and no reason to
        // move the window into the corner of the screen.
        QTest::newRow("frame read empty") << main << QMargins(0, 0, -387, -491) << false << QRect(402, 192, 389, 516);
        QTest::newRow("frame read smaller") << main << QMargins(2, 20, -100, 3) << false << QRect(402, 192, 389, 516);
        QTest::newRow("no geometry yet") << QRect() << guess << true << QRect(0, 0, 0, 0);
        QTest::newRow("no size yet") << QRect(402, 192, 0, 0) << QMargins() << false << QRect(402, 192, 0, 0);
    }
    // Where a window's frame lies, as placement reads it; a guessed title bar stands in for a
    // frame not known.
    void frameReadings()
    {
        QFETCH(QRect, geometry);
        QFETCH(QMargins, reported);
        QFETCH(bool, frame);
        QFETCH(QRect, expected);
        QCOMPARE(isFrame(reported), frame);
        const QRect read = frameOf(geometry, reported, frame ? reported : QMargins(1, 24, 1, 1));
        QCOMPARE(read, expected);
        QCOMPARE(read.isEmpty(), geometry.isEmpty());
    }

private:
    // A failed check returns from this helper only, so the calling loop goes on to the remaining
    // captions with the failure recorded.
    static void checkFace(const QFont &font, qreal scale, const QString &what)
    {
        if (scale == 1)
            return;
        const QString family = QFontInfo(font).family();
        QVERIFY2(QFontDatabase::isSmoothlyScalable(family), qPrintable(what + QLatin1String(": ") + family));
    }

    QScopedPointer<Windows4> m_w;
};

namespace {

// A frame that fits the area lies wholly inside it, where the window's own place is kept if
// the frame fitted there; a larger one keeps its top-left corner, the title bar, inside.
void checkOnScreen(const QWidget *w, const QRect &area, QPoint ownPlace)
{
    // The frame includes the title bar and borders, which the widget's plain geometry leaves out.
    const QRect frame = w->frameGeometry();
    const QString what = w->windowTitle() + QLatin1String(": ") + QDebug::toString(frame) + QLatin1String(" in ")
        + QDebug::toString(area);
    if (frame.width() <= area.width() && frame.height() <= area.height())
        QVERIFY2(area.contains(frame), qPrintable(what));
    else
        QVERIFY2(area.contains(frame.topLeft()), qPrintable(what));
    // A null point means that no place is expected. QPoint(0, 0) is null too, so that corner
    // cannot be asked for. A 300 by 200 frame at (402, 192) reaches (701, 391) and must stay there
    // if the area covers that.
    if (!ownPlace.isNull() && area.contains(QRect(ownPlace, frame.size())))
        QVERIFY2(frame.topLeft() == ownPlace, qPrintable(what));
}

} // namespace

void TestScale::windowsOpenOnTheVisibleScreen()
{
    // The available area leaves out panels and task bars, and the main window's screen is the
    // measure for the other windows too.
    const QRect area = Form1->screen()->availableGeometry();
    qInfo() << "available" << area << "at scale" << qApp->devicePixelRatio();
    checkOnScreen(Form1, area, QPoint(402, 192));
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_J);
    QVERIFY(QTest::qWaitForWindowExposed(Jump));
    checkOnScreen(Jump, area, QPoint(439, 307));
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_V);
    QVERIFY(QTest::qWaitForWindowExposed(Enq));
    checkOnScreen(Enq, area, QPoint());
    Form1->AboutTumblewick1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    checkOnScreen(AboutBox, area, QPoint(475, 346));
    AboutBox->OKButtonClick();

    // The program's own box, centred on the screen.
    Dialogs *scripted = setDialogs(nullptr);
    // Queued before showMessage so that the checks run from the event loop while the box is up.
    QTimer::singleShot(0, [area] {
        // A failed check leaves the lambda early; closing the box here still lets showMessage
        // return instead of waiting for a user.
        const auto answer = qScopeGuard([] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        QWidget *box = nullptr;
        QTRY_VERIFY((box = QApplication::activeModalWidget()));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        checkOnScreen(box, area, QPoint());
        // Two pixels in all allow for rounding of odd sizes: off by (1, 1) passes, off by (2, 1)
        // fails.
        if (box->frameGeometry().width() <= area.width() && box->frameGeometry().height() <= area.height())
            QVERIFY((box->frameGeometry().center() - area.center()).manhattanLength() <= 2);
        box->close();
    });
    dialogs().showMessage(Form1, QStringLiteral("Eroare la deschiderea fisierului"));
    // Put back before the last check, since a failure there returns at once.
    setDialogs(scripted);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestScale)
#include "tst_scale.moc"
