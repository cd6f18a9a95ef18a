// "Open with" from a file manager: the program started with files appends each song, each
// playlist's rows and each folder's songs in the order given and plays the first row they add;
// alone it starts as usual first, beside a player of ours already on the session bus it hands
// the files over (OpenUri) and ends. Names are the system's bytes all the way.

#include "FileBytes.h"
#include "MprisDesktop.h"
#include "OpenWith.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace mpris;

namespace {

namespace fs = std::filesystem;

const QByteArray kLatin1Song = "caf\xE9.mp3"; // not UTF-8: only its bytes name it
// The bytes are not valid UTF-8, so the title shows them read as Latin-1, where E9 is é.
const QString kLatin1Title = QStringLiteral("caf\u00E9.mp3");
const QString kFileNotFound = QStringLiteral("File not found.");

// An argument for sh -c that gives these bytes, whatever they are.
QString shellBytes(const QByteArray &bytes)
{
    QString octal;
    // Each byte becomes \0 and three octal digits, so E9 gives \0351. The cast to uchar comes
    // first because char may be signed, and E9 would otherwise widen to a huge number.
    for (const char c : bytes)
        octal += QStringLiteral("\\0%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    // printf's %b turns the escapes back into bytes, and the double quotes keep the shell from
    // splitting the result at spaces. The script itself stays ASCII, so it passes through
    // QProcess's QString arguments unchanged. Newlines at the end of a name would be lost, as
    // command substitution strips them.
    return QStringLiteral("\"$(printf '%b' '%1')\"").arg(octal);
}

// The system's words for an error, in the box's form: they follow the locale.
QString systemBox(int error)
{
    // In an English locale EACCES gives "Permission denied."
    return QString::fromLocal8Bit(std::generic_category().message(error)) + QLatin1Char('.');
}

} // namespace

// Files reach a player in three ways here: openFiles() called in this process, the real program
// started as m_program, and OpenUri over the bus. The scratch folder is built once and shared by
// the tests, while cleanup() ends both the program and the window after each one.
class TestOpenWith : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { removeTree(QFile::decodeName(m_root)); }
    void cleanup();

    void openFilesAppendsInOrderAndPlaysTheFirst_data();
    void openFilesAppendsInOrderAndPlaysTheFirst();
    void startedAloneWithFiles();
    void startedBesideARunningPlayerHandsThemOver_data();
    void startedBesideARunningPlayerHandsThemOver();
    void openUriWaitsWhileAboutHoldsTheWindow();
    void aPlayerThatEndsTakesNoMoreFiles();
    void desktopEntryOffersWhatThePlayerOpens();

private:
    QByteArray file(const QByteArray &name) const { return m_root + '/' + name; }
    void copyFixture(const QString &fixture, const QByteArray &name) const;
    // Starts program in the scratch folder with these arguments, on the private bus.
    void start(const QString &program, const QByteArrayList &args);
    // Asks whoever owns the player's service name, so it works for the program in another process,
    // which m_d knows nothing about.
    QVariant remote(const QString &iface, const QString &name) const;
    QString remoteTitle() const
    {
        return toMap(remote(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title")).toString();
    }
    // The rows after those the window starts with, which are counted by kTitles.
    QStringList appendedTitles() const { return Form1->lbPlaylist->items().texts().mid(kTitles.size()); }

    // Declared before the window and the process so that it outlives both.
    PrivateBus m_bus;
    QByteArray m_root; // the scratch folder
    QScopedPointer<Desktop> m_d;
    QProcess m_program;
};

void TestOpenWith::copyFixture(const QString &fixture, const QByteArray &name) const
{
    std::error_code ec;
    // The overload with an error code reports a failed copy as a test failure instead of throwing.
    // The check below returns only from this helper, not from its caller.
    fs::copy_file(QFile::encodeName(Windows4::fixture(fixture)).toStdString(), file(name).toStdString(), ec);
    QVERIFY2(!ec, name.constData());
}

void TestOpenWith::initTestCase()
{
    const QString problem = m_bus.start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // dir is local to this function, but the folder has to last for all the tests;
    // cleanupTestCase() removes it.
    dir.setAutoRemove(false);
    m_root = QFile::encodeName(dir.path());

    copyFixture(QStringLiteral("vbr_notag_3min.mp3"), kLatin1Song); // long enough to be playing still
    // Two rows with titles of their own, b1 and b2, and absolute paths, so they can be told from
    // songs listed by file name.
    QVERIFY(writeAll(QFile::decodeName(file("b.m3u")),
                     "#EXTM3U\r\n#EXTINF:3,b1\r\n" + QFile::encodeName(Windows4::fixture(QStringLiteral("cbr44s.mp3")))
                         + "\r\n#EXTINF:4,b2\r\n" + QFile::encodeName(Windows4::fixture(QStringLiteral("len3_5.mp3")))
                         + "\r\n"));
    QVERIFY(QDir().mkpath(QFile::decodeName(file("folder"))));
    // y is copied before x, so the expected order x, y cannot come from the order of creation.
    copyFixture(QStringLiteral("cbr44s.mp3"), "folder/y.mp3");
    copyFixture(QStringLiteral("len3_5.mp3"), "folder/x.mp3");
    copyFixture(QStringLiteral("cbr44s.mp3"), "locked.mp3");
    QCOMPARE(::chmod(file("locked.mp3").constData(), 0), 0);
    // Opening a FIFO to read blocks until a writer appears, so the player has to look at the
    // file's type before it opens one.
    QCOMPARE(::mkfifo(file("fifo.mp3").constData(), 0600), 0);
    // The link names itself within the same folder, so resolving it fails with ELOOP.
    QCOMPARE(::symlink("loop.mp3", file("loop.mp3").constData()), 0); // unreadable even for root
}

void TestOpenWith::cleanup()
{
    // A program started by a test keeps running until told to end, and while it lives it may hold
    // the service name the next test's window needs.
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    m_d.reset();
}

void TestOpenWith::start(const QString &program, const QByteArrayList &args)
{
    // sh -c hands its first extra argument to the script as $0, which is the program here. exec
    // replaces the shell with it, so the state, the exit code and kill() apply to the program
    // itself.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &arg : args)
        script += QLatin1Char(' ') + shellBytes(arg);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this the program would look for a player on the user's own session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_program.setProcessEnvironment(env);
    // Relative arguments are resolved from here, as they would be from a file manager's or a
    // terminal's folder.
    m_program.setWorkingDirectory(QFile::decodeName(m_root));
    m_program.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, program});
    QVERIFY(m_program.waitForStarted());
}

QVariant TestOpenWith::remote(const QString &iface, const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(Mpris::kServiceName, Mpris::kObjectPath, kProperties,
                                                      QStringLiteral("Get"));
    get << iface << name;
    const QDBusMessage reply = desktop().call(get, QDBus::Block, 5000);
    // No owner of the name yet, or an error reply, gives an invalid value, and remoteTitle() is
    // then empty. Callers can thus poll while the program is still starting.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its result in a variant of its own, which has to be taken off first.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void TestOpenWith::openFilesAppendsInOrderAndPlaysTheFirst_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<QString>("playing"); // "" when nothing starts
    QTest::addColumn<QStringList>("boxes");

    const QStringList none;
    // The columns give the files as passed, the titles they add, the title that starts and the
    // boxes shown. startedBesideARunningPlayerHandsThemOver() runs the same rows through a second
    // process.
    QTest::newRow("a song, then a playlist") << QByteArrayList{kLatin1Song, "b.m3u"}
                                             << QStringList{kLatin1Title, "b1", "b2"} << kLatin1Title << none;
    QTest::newRow("a playlist first: its first row plays") << QByteArrayList{"b.m3u", kLatin1Song}
                                                           << QStringList{"b1", "b2", kLatin1Title} << "b1" << none;
    QTest::newRow("a folder: its songs by name") << QByteArrayList{"folder"} << QStringList{"x.mp3", "y.mp3"}
                                                 << "x.mp3" << none;
    QTest::newRow("a missing file: its box, the rest goes on")
        << QByteArrayList{"missing.mp3", kLatin1Song} << QStringList{kLatin1Title} << kLatin1Title
        << QStringList{kFileNotFound};
    // No row is added, so nothing starts, and the box is all there is to see.
    QTest::newRow("a missing playlist") << QByteArrayList{"missing.m3u"} << none << "" << QStringList{kFileNotFound};
    // The first file fails, so the first row actually added is the playlist's b1, and that is the
    // one to play.
    QTest::newRow("an unreadable song") << QByteArrayList{"locked.mp3", "b.m3u"} << QStringList{"b1", "b2"} << "b1"
                                        << QStringList{systemBox(EACCES)};
    QTest::newRow("a link that loops") << QByteArrayList{"loop.mp3", kLatin1Song} << QStringList{kLatin1Title}
                                       << kLatin1Title << QStringList{systemBox(ELOOP)};
    QTest::newRow("not a regular file") << QByteArrayList{"fifo.mp3"} << none << "" << QStringList{"Not a regular file."};
}

void TestOpenWith::openFilesAppendsInOrderAndPlaysTheFirst()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, appended);
    QFETCH(QString, playing);
    QFETCH(QStringList, boxes);
    // Mode 0 does not stop root, so the expected box would never come.
    if (files.contains("locked.mp3") && ::geteuid() == 0)
        QSKIP("root reads any file");

    m_d.reset(new Desktop);
    QByteArrayList absolute;
    for (const QByteArray &f : files)
        absolute.append(file(f));
    // The result tells whether at least one row was added, not whether each file could be opened.
    QCOMPARE(Form1->control().openFiles(absolute, true), !appended.isEmpty());

    QCOMPARE(appendedTitles(), appended);
    // Errors and messages are joined, so a row need not say which kind of box it expects.
    QCOMPARE(m_d->windows.boxes.errors() + m_d->windows.boxes.messages(), boxes);
    if (playing.isEmpty()) {
        QCOMPARE(songStream, AudioHandle(0));
        return;
    }
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pnlDisplay->text(), playing);
    // Rows count from 0, so the number of starting rows is also the index of the first one added.
    QCOMPARE(currentSong, int(kTitles.size()));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), int(kTitles.size()));
}

void TestOpenWith::startedAloneWithFiles()
{
    // The program beside a pointer file of its own, naming a default playlist of one row.
    const QByteArray folder = file("alone");
    // The program is copied next to this folder because it looks for its default playlist beside
    // itself; running the copy leaves the built program's own folder alone.
    QVERIFY(QDir().mkpath(QFile::decodeName(folder + "/Configure")));
    const QString program = QFile::decodeName(folder + "/tumblewick");
    QVERIFY(QFile::copy(QStringLiteral(TW_PROGRAM), program));
    QVERIFY(writeAll(QFile::decodeName(folder + "/d.m3u"),
                     "#EXTM3U\r\n#EXTINF:3,d1\r\n" + QFile::encodeName(Windows4::fixture(QStringLiteral("cbr44s.mp3")))
                         + "\r\n"));
    QVERIFY(writeAll(QFile::decodeName(folder + "/Configure/defaultplaylist.con"), folder + "/d.m3u\r\n"));
    // With a player already on the bus, the program would hand its files over and end instead of
    // starting.
    QVERIFY(!desktop().interface()->isServiceRegistered(Mpris::kServiceName).value());

    start(program, {kLatin1Song, "b.m3u"}); // names relative to the working folder
    QTRY_VERIFY_WITH_TIMEOUT(desktop().interface()->isServiceRegistered(Mpris::kServiceName).value(), 20000);
    // The title is the given song's and not d1: the default playlist is loaded, but the files
    // decide what plays.
    QTRY_COMPARE_WITH_TIMEOUT(remoteTitle(), kLatin1Title, 10000);
    QCOMPARE(remote(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QVERIFY(toMap(remote(kPlayer, QStringLiteral("Metadata")))
                .value(QStringLiteral("xesam:url"))
                .toString()
                .endsWith(QStringLiteral("/caf%E9.mp3")));

    // The rows as they stand: the default playlist's first, then the files in their order.
    auto command = [](const char *method) {
        desktop().call(QDBusMessage::createMethodCall(Mpris::kServiceName, Mpris::kObjectPath, kPlayer,
                                                      QLatin1String(method)),
                       QDBus::Block, 5000);
    };
    // The playing song is row 1, so one step back reaches d1 at row 0.
    command("Previous");
    QTRY_COMPARE(remoteTitle(), QStringLiteral("d1"));
    // Four rows in all, so the fourth Next wraps from b2 round to d1. Waiting for each title keeps
    // a call from overtaking the change before it.
    for (const QString &title : {kLatin1Title, QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("d1")}) {
        command("Next");
        QTRY_COMPARE(remoteTitle(), title);
    }
    QCOMPARE(m_program.state(), QProcess::Running);
}

void TestOpenWith::startedBesideARunningPlayerHandsThemOver_data()
{
    openFilesAppendsInOrderAndPlaysTheFirst_data();
}

void TestOpenWith::startedBesideARunningPlayerHandsThemOver()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, appended);
    QFETCH(QString, playing);
    QFETCH(QStringList, boxes);
    if (files.contains("locked.mp3") && ::geteuid() == 0)
        QSKIP("root reads any file");

    m_d.reset(new Desktop);
    // This window has to own the name before the program starts, or the program would find no
    // player and become one.
    QCOMPARE(m_d->service(), Mpris::kServiceName);
    // The names are relative to the program's working folder, which is not this process's, so the
    // program has to make them absolute before it sends them.
    start(QStringLiteral(TW_PROGRAM), files);
    // It ends by itself once the files are handed over: no window of its own.
    QTRY_COMPARE_WITH_TIMEOUT(m_program.state(), QProcess::NotRunning, 20000);
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    // Handing over counts as success even when the running player cannot open the files; the boxes
    // appear there.
    QCOMPARE(m_program.exitCode(), 0);

    // The program may have ended before this window has dealt with the files, so the test waits
    // for whichever sign the row promises: the playing title, or else the boxes.
    if (!playing.isEmpty())
        QTRY_COMPARE(Form1->pnlDisplay->text(), playing);
    else
        QTRY_COMPARE(m_d->windows.boxes.shown.size(), boxes.size());
    QTest::qWait(100); // nothing further comes
    QCOMPARE(appendedTitles(), appended);
    QCOMPARE(m_d->windows.boxes.errors() + m_d->windows.boxes.messages(), boxes);
    if (!playing.isEmpty()) {
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
        QCOMPARE(currentSong, int(kTitles.size()));
    } else {
        QCOMPARE(songStream, AudioHandle(0));
    }
}

void TestOpenWith::openUriWaitsWhileAboutHoldsTheWindow()
{
    // Files are not a click: a box or About holding the window delays them, never drops them.
    m_d.reset(new Desktop);
    Form1->AboutTumblewick1Click();
    QVERIFY(!Form1->isEnabled());
    const QString url = QString::fromLatin1("file://" + file(kLatin1Song).toPercentEncoding("/"));
    // The call is answered at once although the window is held, so the sender is not kept waiting
    // until About closes.
    QCOMPARE(m_d->call(kPlayer, QStringLiteral("OpenUri"), {url}).type(), QDBusMessage::ReplyMessage);
    // Checking the count straight away would prove nothing, as the files are handled later from
    // the event loop.
    QTest::qWait(300);
    QCOMPARE(Form1->lbPlaylist->items().count(), kTitles.size());

    // Closing About gives the window back, and the waiting file is then added and played.
    AboutBox->reject();
    QTRY_COMPARE(appendedTitles(), QStringList{kLatin1Title});
    QTRY_COMPARE(Form1->pnlDisplay->text(), kLatin1Title);
}

void TestOpenWith::aPlayerThatEndsTakesNoMoreFiles()
{
    // What the program does as its window closes: the name is free once withdraw returns, so a
    // start from then on keeps its files and becomes a player of its own.
    m_d.reset(new Desktop);
    QCOMPARE(m_d->service(), Mpris::kServiceName);
    const QByteArrayList files{file(kLatin1Song)};
    m_d->player->withdraw();
    QVERIFY(!desktop().interface()->isServiceRegistered(Mpris::kServiceName).value());
    // handOffFiles() returns the files it could not pass on. Getting the whole list back is what
    // tells a starting program to open them itself.
    QCOMPARE(handOffFiles(desktop(), files), files);

    // A file sent to the ending player by its own connection's name is refused, not swallowed.
    QDBusMessage call = QDBusMessage::createMethodCall(playerBus().baseService(), Mpris::kObjectPath, kPlayer,
                                                       QStringLiteral("OpenUri"));
    call << fileUrl(files.first());
    // Caller and player share this thread, so the event loop has to run while the reply is
    // awaited; a plain Block would leave the player no chance to answer.
    QCOMPARE(desktop().call(call, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ErrorMessage);
    QTest::qWait(100);
    // The error reply alone would not show that the file was left out, so the rows are counted as
    // well.
    QCOMPARE(Form1->lbPlaylist->items().count(), kTitles.size());
}

void TestOpenWith::desktopEntryOffersWhatThePlayerOpens()
{
    m_d.reset(new Desktop);
    const QString entry = QString::fromUtf8(readAll(QStringLiteral(TW_DESKTOP_ENTRY)));
    QStringList types;
    QString exec;
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        // "MimeType=" has nine characters. The list ends with a semicolon by convention, which
        // would otherwise give an empty last type.
        if (line.startsWith(QLatin1String("MimeType=")))
            types = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line;
    }
    // %F passes all the chosen files to one start of the program, which fits a player that takes
    // several in order; %f would start it once for each file.
    QVERIFY2(exec.endsWith(QLatin1String(" %F")), qPrintable(exec));
    for (const char *type : {"audio/mpeg", "audio/x-mpegurl", "audio/mp3", "audio/x-mp3", "audio/x-mpeg", "audio/mpegurl",
                             "application/x-mpegurl"})
        QVERIFY2(types.contains(QLatin1String(type)), type);
    QStringList offered = m_d->property(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList();
    // The two lists have to name the same types, but their order carries no meaning, so both are
    // sorted before the comparison.
    types.sort();
    offered.sort();
    QCOMPARE(offered, types);
}

QTEST_MAIN(TestOpenWith)
#include "tst_openwith.moc"
