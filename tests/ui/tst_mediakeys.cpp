// The keyboard's media keys, pressed in any window of the player: each gives the command the
// desktop's media controls give, and none acts while About holds the main window.

#include "Windows4.h"
#include "audio.h"

#include <QLabel>
#include <QScopedPointer>
#include <QTest>

#include <functional>

namespace {

const QStringList kTitles{QStringLiteral("row0"), QStringLiteral("row1"), QStringLiteral("row2")};
const QStringList kFiles{QStringLiteral("vbr_notag_3min.mp3"), QStringLiteral("cbr44s.mp3"),
                         QStringLiteral("len3_5.mp3")};

using Window = std::function<QWidget *()>;

enum class Before { Nothing, Playing, Paused };

} // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Before)

class TestMediaKeys : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        QStringList paths;
        for (const QString &f : kFiles)
            paths.append(Windows4::fixture(f));
        Windows4::setPlaylist(kTitles, paths);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() { m_w.reset(); }

    void keyGivesItsCommand_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<Before>("before"); // row 1 loaded, or nothing since start-up
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<uint>("state");    // of the loaded stream afterwards
        QTest::addColumn<QString>("title"); // the song loaded afterwards

        const QList<std::pair<const char *, Window>> windows{
            {"main", [] { return static_cast<QWidget *>(Form1); }},
            {"Jump", [] { return static_cast<QWidget *>(Jump); }},
            {"Enqueue", [] { return static_cast<QWidget *>(Enq); }},
        };
        const uint playing = BASS_ACTIVE_PLAYING, paused = BASS_ACTIVE_PAUSED, stopped = BASS_ACTIVE_STOPPED;
        const QList<std::tuple<const char *, Before, Qt::Key, uint, QString>> keys{
            {"pause", Before::Playing, Qt::Key_MediaPause, paused, "row1"},
            {"play resumes", Before::Paused, Qt::Key_MediaPlay, playing, "row1"},
            // With nothing loaded and no row selected, Play from outside starts the current row.
            {"play at start-up", Before::Nothing, Qt::Key_MediaPlay, playing, "row0"},
            {"play/pause pauses", Before::Playing, Qt::Key_MediaTogglePlayPause, paused, "row1"},
            {"play/pause resumes", Before::Paused, Qt::Key_MediaTogglePlayPause, playing, "row1"},
            {"stop", Before::Playing, Qt::Key_MediaStop, stopped, "row1"},
            {"next", Before::Playing, Qt::Key_MediaNext, playing, "row2"},
            {"previous", Before::Playing, Qt::Key_MediaPrevious, playing, "row0"},
        };
        for (const auto &[windowName, window] : windows) {
            for (const auto &[keyName, before, key, state, title] : keys)
                QTest::addRow("%s, %s", windowName, keyName) << window << before << key << state << title;
        }
    }
    void keyGivesItsCommand()
    {
        QFETCH(Window, window);
        QFETCH(Before, before);
        QFETCH(Qt::Key, key);
        QFETCH(uint, state);
        QFETCH(QString, title);
        if (before != Before::Nothing) {
            Form1->lbPlaylist->setItemIndex(1);
            Form1->playSelected();
            if (before == Before::Paused)
                Form1->btnPauseClick();
        }
        QWidget *w = pressIn(window(), key);
        QCOMPARE(BASS_ChannelIsActive(songStream), state);
        QCOMPARE(Form1->pnlDisplay->text(), title);
        QVERIFY(m_w->boxes.shown.isEmpty());
        QVERIFY(w->isVisible()); // the key went to that window and left it open
    }

    // While About is shown the main window takes no keys: a media key in any window does nothing.
    void aboutHoldsTheKeys_data()
    {
        QTest::addColumn<Window>("window");
        QTest::newRow("About") << Window([] { return static_cast<QWidget *>(AboutBox); });
        QTest::newRow("Jump") << Window([] { return static_cast<QWidget *>(Jump); });
    }
    void aboutHoldsTheKeys()
    {
        QFETCH(Window, window);
        Form1->lbPlaylist->setItemIndex(1);
        Form1->playSelected();
        if (window() == Jump)
            Jump->open();
        Form1->AboutTumblewick1Click();
        QVERIFY(!Form1->isEnabled());
        for (Qt::Key key : {Qt::Key_MediaPause, Qt::Key_MediaStop, Qt::Key_MediaNext})
            pressIn(window(), key);
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
        QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("row1"));
    }

private:
    // Shows and activates the window, then presses the key where its focus is.
    static QWidget *pressIn(QWidget *window, Qt::Key key)
    {
        if (window == Jump)
            Jump->open();
        else if (window == Enq)
            Enq->open();
        else
            window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("window not active");
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        // Media keys type no character; keyClick would look for one.
        QTest::sendKeyEvent(QTest::Press, target, key, QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, key, QString(), Qt::NoModifier);
        return window;
    }

    QScopedPointer<Windows4> m_w;
};

QTEST_MAIN(TestMediaKeys)
#include "tst_mediakeys.moc"
