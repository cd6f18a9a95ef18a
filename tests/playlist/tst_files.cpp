#include "errors.h"
#include "m3u.h"
#include "m3u_print.h"
#include "pointerfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString errnoWords(std::errc e)
{
    return QString::fromLocal8Bit(std::make_error_code(e).message());
}

// The error text of call, or "<no error>".
template <typename F>
QString ioErrorOf(F call)
{
    try {
        call();
    } catch (const IoError &e) {
        return QString::fromUtf8(e.what());
    }
    return u"<no error>"_s;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readFailures();
    void readFifoDoesNotHang();
    void relativePathsFromAnotherWorkingDirectory();
    void atomicWrite();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void fullFilesystemKeepsOldFile();
    void pointerPath();
    void readPointer_data();
    void readPointer();
    void readPointerFailures();
    void writePointer();
    void writePointerBlocked();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestFiles::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldCwd = QDir::currentPath();
}

void TestFiles::cleanup()
{
    setWriteFaultForTesting(-1);
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

void TestFiles::readFailures()
{
    put(path(u"plain"_s), "x");
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"missing.m3u"_s)); }), u"File not found"_s);
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"nofolder/x.m3u"_s)); }), u"File not found"_s);
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"plain/x.m3u"_s)); }), errnoWords(std::errc::not_a_directory));
    QCOMPARE(ioErrorOf([&] { readM3u(m_dir->path()); }), errnoWords(std::errc::is_a_directory));
}

void TestFiles::readFifoDoesNotHang()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs are a Unix thing");
#else
    // A FIFO would block the reader until someone writes to it.
    const QString fifo = path(u"list.m3u"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString error = ioErrorOf([&] { readM3u(fifo); });
    QVERIFY2(error != u"<no error>"_s && error != u"File not found"_s, qPrintable(error));
#endif
}

void TestFiles::relativePathsFromAnotherWorkingDirectory()
{
    QVERIFY(QDir(m_dir->path()).mkpath(u"lists/sub"_s));
    QVERIFY(QDir(m_dir->path()).mkpath(u"cwd"_s));
    put(path(u"lists/sub/mix.m3u"_s), "#EXTM3U\r\n#EXTINF:1,a\r\nsongs/a.mp3\r\n#EXTINF:2,b\r\n../b.mp3\r\n"
                                       "#EXTINF:3,c\r\n/abs/c.mp3\r\n");
    QVERIFY(QDir::setCurrent(path(u"cwd"_s)));
    const QString folder = QDir(path(u"lists/sub"_s)).canonicalPath();
    const QString lists = QDir(path(u"lists"_s)).canonicalPath();
    const QList<M3uEntry> expected{{u"a"_s, folder + u"/songs/a.mp3"_s},
                                   {u"b"_s, lists + u"/b.mp3"_s},
                                   {u"c"_s, u"/abs/c.mp3"_s}};
    const M3uContent byAbsolute = readM3u(folder + u"/mix.m3u"_s);
    QCOMPARE(byAbsolute.entries, expected);
    // Named relative to the working directory, the playlist still resolves against its own folder.
    const M3uContent byRelative = readM3u(u"../lists/sub/mix.m3u"_s);
    QCOMPARE(byRelative.entries, expected);
}

void TestFiles::atomicWrite()
{
    const QString target = path(u"list.m3u"_s);
    writeFileAtomically(target, "first");
    QCOMPARE(contentsOf(target), "first"_ba);
    const QByteArray big(3 * 1024 * 1024 + 17, 'z');
    writeFileAtomically(target, big);
    QCOMPARE(contentsOf(target), big);
    writeFileAtomically(target, QByteArray());
    QCOMPARE(contentsOf(target), QByteArray());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.m3u"_s});

    QCOMPARE(ioErrorOf([&] { writeFileAtomically(path(u"nofolder/x.m3u"_s), "x"); }),
             errnoWords(std::errc::no_such_file_or_directory));
    QVERIFY(!QFileInfo::exists(path(u"nofolder"_s)));
    QVERIFY(QDir(m_dir->path()).mkdir(u"taken"_s));
    put(path(u"taken/keep"_s), "kept");
    QVERIFY(ioErrorOf([&] { writeFileAtomically(path(u"taken"_s), "x"); }) != u"<no error>"_s);
    QCOMPARE(contentsOf(path(u"taken/keep"_s)), "kept"_ba);
}

void TestFiles::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<qint64>("failAfter");
    QTest::addColumn<qint64>("size");
    QTest::newRow("at the first byte") << qint64(0) << qint64(100);
    QTest::newRow("midway") << qint64(50) << qint64(100);
    QTest::newRow("in a later chunk") << qint64(2 * 1024 * 1024 + 3) << qint64(3 * 1024 * 1024);
    QTest::newRow("at the last byte") << qint64(99) << qint64(100);
}

void TestFiles::failedSaveKeepsOldFile()
{
    QFETCH(qint64, failAfter);
    QFETCH(qint64, size);
    const QString target = path(u"list.m3u"_s);
    const QByteArray old = "#EXTM3U\r\n#EXTINF:1,old\r\n/old.mp3\r\n";
    put(target, old);
    setWriteFaultForTesting(failAfter);
    QVERIFY(ioErrorOf([&] { writeFileAtomically(target, QByteArray(size, 'n')); }) != u"<no error>"_s);
    QCOMPARE(contentsOf(target), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.m3u"_s});

    // With the fault gone the same save goes through.
    setWriteFaultForTesting(-1);
    writeFileAtomically(target, QByteArray(size, 'n'));
    QCOMPARE(contentsOf(target), QByteArray(size, 'n'));
}

void TestFiles::fullFilesystemKeepsOldFile()
{
    const QString mnt = path(u"small"_s);
    QVERIFY(QDir().mkdir(mnt));
    QProcess mount;
    mount.start(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k"_s, u"tmpfs"_s, mnt});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        QSKIP("cannot mount a small tmpfs here");
    const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {mnt}); });

    const QString target = mnt + u"/list.m3u"_s;
    const QByteArray old = "#EXTM3U\r\n#EXTINF:1,old\r\n/old.mp3\r\n";
    writeFileAtomically(target, old);
    const QString error = ioErrorOf([&] { writeFileAtomically(target, QByteArray(256 * 1024, 'n')); });
    QCOMPARE(error, errnoWords(std::errc::no_space_on_device));
    QCOMPARE(contentsOf(target), old);
    QCOMPARE(QDir(mnt).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.m3u"_s});
}

void TestFiles::pointerPath()
{
    QCOMPARE(pointerFilePath(u"/opt/tw"_s), u"/opt/tw/Configure/defaultplaylist.con"_s);
}

void TestFiles::readPointer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("one line") << "/m/default.m3u\r\n"_ba << u"/m/default.m3u"_s;
    QTest::newRow("two lines") << "/m/a.m3u\r\n/m/b.m3u\r\n"_ba << u"/m/a.m3u"_s;
    QTest::newRow("lf, no end") << "/m/a.m3u\n/m/b.m3u"_ba << u"/m/a.m3u"_s;
    QTest::newRow("empty first line") << "\r\n/m/b.m3u\r\n"_ba << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("ctrl-z inside") << "/m/a.m3u\x1a/junk\r\n"_ba << u"/m/a.m3u"_s;
    QTest::newRow("cp1252") << "/m/\xe9t\xe9.m3u\r\n"_ba << u"/m/été.m3u"_s;
    QTest::newRow("utf-8 first line, bad second") << "/m/\xc3\xa9.m3u\r\n\xff\r\n"_ba << u"/m/é.m3u"_s;
}

void TestFiles::readPointer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QVERIFY(QDir(m_dir->path()).mkdir(u"Configure"_s));
    const QString pointer = pointerFilePath(m_dir->path());
    put(pointer, bytes);
    QCOMPARE(readPointerFile(pointer), line);
}

void TestFiles::readPointerFailures()
{
    const QString pointer = pointerFilePath(m_dir->path());
    QCOMPARE(readPointerFile(pointer), QString()); // no Configure folder
    QVERIFY(QDir(m_dir->path()).mkdir(u"Configure"_s));
    QCOMPARE(readPointerFile(pointer), QString()); // no pointer file
    QVERIFY(QDir().mkdir(pointer));
    QCOMPARE(ioErrorOf([&] { readPointerFile(pointer); }), errnoWords(std::errc::is_a_directory));
}

void TestFiles::writePointer()
{
    const QString pointer = pointerFilePath(m_dir->path());
    writePointerFile(pointer, u"/m/şé, x.m3u"_s);
    QCOMPARE(contentsOf(pointer), "/m/\xc5\x9f\xc3\xa9, x.m3u\r\n"_ba);
    QCOMPARE(readPointerFile(pointer), u"/m/şé, x.m3u"_s);
    writePointerFile(pointer, u"/m/b.m3u"_s);
    QCOMPARE(contentsOf(pointer), "/m/b.m3u\r\n"_ba);
}

void TestFiles::writePointerBlocked()
{
    // A regular file named Configure stands where the folder should be.
    const QString blocker = path(u"Configure"_s);
    put(blocker, "not a folder");
    const QString pointer = pointerFilePath(m_dir->path());
    QVERIFY(ioErrorOf([&] { writePointerFile(pointer, u"/m/a.m3u"_s); }).endsWith(errnoWords(std::errc::file_exists)));
    QCOMPARE(contentsOf(blocker), "not a folder"_ba);
    QCOMPARE(ioErrorOf([&] { readPointerFile(pointer); }), errnoWords(std::errc::not_a_directory));

    // The executable's folder itself is gone.
    const QString gone = pointerFilePath(path(u"gone"_s));
    QVERIFY(ioErrorOf([&] { writePointerFile(gone, u"/m/a.m3u"_s); }).endsWith(errnoWords(std::errc::no_such_file_or_directory)));
    QVERIFY(!QFileInfo::exists(path(u"gone"_s)));

    // A failed write keeps the former pointer.
    QFile::remove(blocker);
    writePointerFile(pointer, u"/m/old.m3u"_s);
    setWriteFaultForTesting(3);
    QVERIFY(ioErrorOf([&] { writePointerFile(pointer, u"/m/new.m3u"_s); }) != u"<no error>"_s);
    QCOMPARE(contentsOf(pointer), "/m/old.m3u\r\n"_ba);
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
