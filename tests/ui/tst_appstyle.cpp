// The program's style: the windows are built without Qt loading any image-format plugin (each
// is a library to map at start), and the menu bar's overflow arrow, read only when first drawn,
// is the desktop style's own picture.

#include "Windows4.h"

#include "AppStyle.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return !maps.open(QIODevice::ReadOnly) || maps.readAll().contains("/imageformats/");
}

} // namespace

class TestAppStyle : public QObject {
    Q_OBJECT

private slots:
    void windowsBuildWithoutImagePlugins();
    void overflowArrowIsTheStylesOwn_data();
    void overflowArrowIsTheStylesOwn();
};

void TestAppStyle::windowsBuildWithoutImagePlugins()
{
    QApplication::setStyle(new AppStyle);
    QVERIFY(!imagePluginLoaded());
    Windows4 w;
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(!imagePluginLoaded());
    // The arrow the menu bar asked for is there when it is drawn.
    const auto *arrow = Form1->menuBar()->findChild<QToolButton *>();
    QVERIFY(arrow);
    QVERIFY(!arrow->icon().pixmap(16, 16).isNull());
}

void TestAppStyle::overflowArrowIsTheStylesOwn_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
    QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton);
    QTest::newRow("another icon, untouched") << int(QStyle::SP_DialogOkButton);
}

void TestAppStyle::overflowArrowIsTheStylesOwn()
{
    QFETCH(int, which);
    const auto icon = QStyle::StandardPixmap(which);
    AppStyle style;
    const QIcon ours = style.standardIcon(icon);
    const QIcon desktop = style.baseStyle()->standardIcon(icon);
    QCOMPARE(ours.availableSizes(), desktop.availableSizes());
    for (int size : {8, 16, 32}) {
        const QImage a = ours.pixmap(size, size).toImage();
        QVERIFY(!a.isNull());
        QCOMPARE(a, desktop.pixmap(size, size).toImage());
    }
}

QTEST_MAIN(TestAppStyle)
#include "tst_appstyle.moc"
