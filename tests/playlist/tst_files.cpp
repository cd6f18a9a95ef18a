/*
 * Exercises the playlist code that touches the disk: reading playlists, choosing the file a
 * written path opens, saving by replacement, the pointer file, and the list that keeps a folder
 * beside its paths. Qt Test runs init before and cleanup after every test function and data row,
 * so a row starts in a fresh temporary folder. Cleanup also undoes two process-wide settings that
 * would otherwise leak into the next test: the injected write fault and the working directory.
 * Failures are compared as text: ioErrorOf turns a thrown IoError into its message, which must
 * match a fixed wording or the system's words from errnoWords.
 */
#include "errors.h"
#include "logging.h"
#include "m3u.h"
#include "m3u_print.h"
#include "pathlist.h"
#include "pointerfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#include <cstdio>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// An unopenable file gives a marker text instead of an empty array, so a check for an empty file
// cannot pass when the file is missing.
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The folder must exist already, as opening a file for writing makes none. A failed check returns
// from this helper only: the test is marked as failed, but its caller runs on. The destructor of f
// closes the file, so the bytes can be read once this returns.
void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The expected text is asked of the system at run time, because the wording of an error differs
// between C libraries and locales.
QString errnoWords(std::errc e)
{
    return QString::fromLocal8Bit(std::make_error_code(e).message());
}

// The error text of call, or "<no error>".
template <typename F>
QString ioErrorOf(F call)
{
    // Only IoError becomes text. Another exception type passes through and ends the test as an
    // unexpected exception.
    try {
        call();
    } catch (const IoError &e) {
        return QString::fromUtf8(e.what());
    }
    return u"<no error>"_s;
}

} // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the slots ending in _data,
// which fill the table for the test whose name they carry.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readFailures();
    void readFifoDoesNotHang();
    void readNotesThePlaylistFolder();
    void readByTheNamesBytes();
    void failedReadsAreLoggedWhenAskedFor();
    void fileToOpen_data();
    void fileToOpen();
    void pathWithLineBreakSavedOpensTheSameFile();
    void pathListKeepsFoldersInStep();
    void atomicWrite();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void fullFilesystemKeepsOldFile();
    void pointerPath();
    void readPointer_data();
    void readPointer();
    void readPointerFailures();
    void writePointer();
    void pointerFolderProblemsNamed();

private:
    // Made in init and deleted in cleanup; deleting it removes the folder with what the test left
    // inside.
    QTemporaryDir *m_dir = nullptr;
    // The working directory before the test, since some tests move into a folder below m_dir.
    QString m_oldCwd;
    // Builds a name only; nothing is created.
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
    // A negative count switches the fault off. This comes first because a test that stopped at a
    // failed check never reached its own reset.
    setWriteFaultForTesting(-1);
    // Leave the temporary folder before it is deleted: some systems refuse to remove the current
    // directory, and on others the process would be left in one that no longer exists.
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

void TestFiles::readFailures()
{
    put(path(u"plain"_s), "x");
    // A missing file and a missing folder share one fixed wording; the two cases after them keep
    // the system's own words.
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"missing.m3u"_s)); }), u"File not found"_s);
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"nofolder/x.m3u"_s)); }), u"File not found"_s);
    // "plain" is a regular file, so a path leading through it fails with "not a directory" rather
    // than "no such file".
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"plain/x.m3u"_s)); }), errnoWords(std::errc::not_a_directory));
    // Linux lets a folder be opened read-only and refuses only the read, so this makes sure a
    // folder is reported and not taken for an empty playlist.
    QCOMPARE(ioErrorOf([&] { readM3u(m_dir->path()); }), errnoWords(std::errc::is_a_directory));
}

void TestFiles::readFifoDoesNotHang()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs are a Unix thing");
#else
    // A FIFO would block the reader until someone writes to it.
    const QString fifo = path(u"list.m3u"_s);
    // Mode 0600 lets the owner read and write, so missing permission is not what makes the read
    // fail.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString error = ioErrorOf([&] { readM3u(fifo); });
    // The wording is left open. It only has to be an error, and not "File not found", because the
    // FIFO does exist.
    QVERIFY2(error != u"<no error>"_s && error != u"File not found"_s, qPrintable(error));
#endif
}

void TestFiles::readNotesThePlaylistFolder()
{
    QVERIFY(QDir(m_dir->path()).mkpath(u"lists/sub"_s));
    QVERIFY(QDir(m_dir->path()).mkpath(u"cwd"_s));
    put(path(u"lists/sub/mix.m3u"_s), "#EXTM3U\r\n#EXTINF:1,a\r\nsongs/a.mp3\r\n#EXTINF:2,b\r\n../b.mp3\r\n");
    QVERIFY(QDir::setCurrent(path(u"cwd"_s)));
    // The canonical path is needed for the comparison, since the temporary folder may itself be
    // reached through a symbolic link.
    const QString folder = QDir(path(u"lists/sub"_s)).canonicalPath();
    // Both paths stay relative and "../b.mp3" is not resolved: the folder is handed over
    // separately and joined only when a song is opened.
    const QList<M3uEntry> asWritten{{u"a"_s, u"songs/a.mp3"_s}, {u"b"_s, u"../b.mp3"_s}};
    const M3uContent byAbsolute = readM3u(folder + u"/mix.m3u"_s);
    QCOMPARE(byAbsolute.entries, asWritten);
    QCOMPARE(byAbsolute.folder, QFile::encodeName(folder));
    // Named relative to the working directory, the playlist's folder is still its own.
    const M3uContent byRelative = readM3u(u"../lists/./sub/mix.m3u"_s);
    QCOMPARE(byRelative.entries, asWritten);
    // The name was "../lists/./sub/mix.m3u" seen from cwd, yet the folder comes out absolute, with
    // no dot parts left.
    QCOMPARE(byRelative.folder, QFile::encodeName(folder));
}

void TestFiles::readByTheNamesBytes()
{
    // A folder and a file whose names are Latin-1 bytes, which no QString can hold.
    const QByteArray folder = QFile::encodeName(QDir(m_dir->path()).canonicalPath()) + "/d\xe9j\xe0";
    // The standard library takes the name as raw bytes here, and fopen does the same below; QDir
    // and QFile would need it as a QString first.
    QVERIFY(std::filesystem::create_directory(folder.toStdString()));
    const QByteArray file = folder + "/m\xe9lange.m3u";
    FILE *f = std::fopen(file.constData(), "wb");
    QVERIFY(f);
    std::fputs("#EXTM3U\r\n#EXTINF:1,a\r\ncaf\xe9.mp3\r\n", f);
    QCOMPARE(std::fclose(f), 0);

    const M3uContent content = readM3u(file);
    // The title is plain ASCII, so its flag is false. In the path line \xe9 would open a
    // three-byte UTF-8 sequence, but a dot follows, so that line is read as Windows-1252 and its
    // flag is true.
    QCOMPARE(content.entries, (QList<M3uEntry>{{u"a"_s, u"caf\u00e9.mp3"_s, {false, true}}}));
    QCOMPARE(content.folder, folder);
    // This name differs from the real one in a single byte, \xe8 for \xe9. If both turned into the
    // same replacement character on the way, the wrong file could be opened.
    QCOMPARE(ioErrorOf([&] { readM3u(folder + "/m\xe8lange.m3u"); }), u"File not found"_s);
    const QString qtName = QFile::decodeName(file); // what Qt makes of it: a name that is not there
    QCOMPARE(ioErrorOf([&] { readM3u(qtName); }), u"File not found"_s);
}

void TestFiles::fileToOpen_data()
{
    // Files under the temporary folder T: T/cwd/here.mp3, T/cwd/both.mp3, T/list/both.mp3,
    // T/list/songs/a.mp3, T/list/odd\name.mp3, T/a b.mp3; the working directory is T/cwd, the
    // playlist's folder T/list.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("opened"); // "T/" stands for the temporary folder
    // The rows pin down the choice: a relative path that names a file from the working directory
    // stays as written, otherwise one found in the playlist's folder is used, and if neither
    // exists the written text comes back unchanged.
    QTest::newRow("relative, only in the playlist's folder") << "songs/a.mp3" << "T/list" << "T/list/songs/a.mp3";
    QTest::newRow("relative, names a file as written") << "here.mp3" << "T/list" << "here.mp3";
    QTest::newRow("as written wins over the folder") << "both.mp3" << "T/list" << "both.mp3";
    QTest::newRow("relative, nowhere") << "songs/none.mp3" << "T/list" << "songs/none.mp3";
    QTest::newRow("relative, no folder known") << "songs/a.mp3" << "" << "songs/a.mp3";
    // Backslashes count as separators when that leads to a file: songs\a.mp3 opens
    // T/list/songs/a.mp3. In the next row no such file exists, so the backslashes stay.
    QTest::newRow("relative, backslashes") << "songs\\a.mp3" << "T/list" << "T/list/songs/a.mp3";
    QTest::newRow("relative, backslashes, nowhere") << "songs\\none.mp3" << "T/list" << "songs\\none.mp3";
    // On Unix a backslash is an ordinary character in a name, and here a file really has one, so
    // it must not be turned into a slash.
    QTest::newRow("backslash in the file's own name") << "odd\\name.mp3" << "T/list" << "T/list/odd\\name.mp3";
    QTest::newRow("drive letter") << "D:\\x.mp3" << "T/list" << "D:\\x.mp3";
    QTest::newRow("absolute") << "T/a b.mp3" << "T/list" << "T/a b.mp3";
    QTest::newRow("absolute, missing") << "T/none.mp3" << "T/list" << "T/none.mp3";
    QTest::newRow("file uri") << "file://T/a%20b.mp3" << "T/list" << "T/a b.mp3";
    QTest::newRow("file uri, upper-case scheme") << "FILE://T/a%20b.mp3" << "" << "T/a b.mp3";
    // Decoding does not depend on the file being there: %C5%9F becomes ş although /m/ş.mp3 is
    // missing.
    QTest::newRow("file uri, missing file") << "file:///m/%C5%9F.mp3" << "T/list" << u"/m/ş.mp3"_s;
    QTest::newRow("empty") << "" << "T/list" << "";
}

void TestFiles::fileToOpen()
{
    QFETCH(QString, written);
    QFETCH(QString, folder);
    QFETCH(QString, opened);
    const QString t = m_dir->path();
    QVERIFY(QDir(t).mkpath(u"cwd"_s));
    QVERIFY(QDir(t).mkpath(u"list/songs"_s));
    for (const char *name : {"cwd/here.mp3", "cwd/both.mp3", "list/both.mp3", "list/songs/a.mp3", "list/odd\\name.mp3", "a b.mp3"})
        put(path(QString::fromLatin1(name)), "x");
    QVERIFY(QDir::setCurrent(path(u"cwd"_s)));
    // Every "T/" in a cell is replaced, so a new row must not contain those two characters with
    // another meaning. The argument is taken by value because replace changes the string in place.
    const auto expand = [&t](QString s) { return s.replace(u"T/"_s, t + u"/"_s); };
    QCOMPARE(songFileBytes(expand(written), false, QFile::encodeName(expand(folder))), QFile::encodeName(expand(opened)));
}

void TestFiles::pathWithLineBreakSavedOpensTheSameFile()
{
    // A file name with a line break is saved as a file:// line, which opens as that file again.
    const QString song = path(u"two\nlines %.mp3"_s);
    // The name also holds a percent sign, so the escaping has to cover its own escape character
    // for the name to survive the way back.
    put(song, "x");
    const QByteArray bytes = formatM3u({u"t"_s}, {song}, {}, [](qsizetype) { return 1; });
    const M3uContent content = parseM3u(bytes);
    // Checked first, as at(0) on an empty list would abort the program instead of failing the
    // test.
    QCOMPARE(content.entries.size(), 1);
    QVERIFY(content.entries.at(0).path.startsWith(u"file://"_s));
    QCOMPARE(songFileBytes(content.entries.at(0).path, false, QByteArray()), QFile::encodeName(song));
}

void TestFiles::pathListKeepsFoldersInStep()
{
    // The appends mix paths without a folder and batches that share one, and /lists/A returns
    // after /lists/B, so a folder cannot be told from its neighbours alone.
    PathList list;
    list.append(u"/d/one.mp3"_s);
    list.append({u"a.mp3"_s, u"b.mp3"_s}, {{true, false}, {false, true}}, "/lists/A");
    list.append({u"/d/two.mp3"_s, u"/d/three.mp3"_s});
    list.append({u"c.mp3"_s}, {{false, true}}, "/lists/B");
    list.append({u"d.mp3"_s}, {{}}, "/lists/A");
    // Shows a row as path@folder@flags, the flags being title then path: "b.mp3@/lists/A@01" is a
    // row whose path, but not its title, was Windows-1252.
    const auto rows = [&list] {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out.append(list.at(i) + u"@"_s + QString::fromUtf8(list.folderOf(i)) + u"@"_s
                       + QString::number(list.codecs().at(i).cp1252Title) + QString::number(list.codecs().at(i).cp1252Path));
        return out;
    };
    QCOMPARE(rows(), (QStringList{u"/d/one.mp3@@00"_s, u"a.mp3@/lists/A@10"_s, u"b.mp3@/lists/A@01"_s,
                                  u"/d/two.mp3@@00"_s, u"/d/three.mp3@@00"_s, u"c.mp3@/lists/B@01"_s,
                                  u"d.mp3@/lists/A@00"_s}));
    list.removeAt(1);
    // The first removal took a.mp3 and moved the rest up, so index 3 is now three.mp3, not the
    // former fourth row two.mp3.
    list.removeAt(3);
    // Removing at -1 or at count() changes nothing.
    list.removeAt(-1);
    list.removeAt(list.count());
    QCOMPARE(rows(), (QStringList{u"/d/one.mp3@@00"_s, u"b.mp3@/lists/A@01"_s, u"/d/two.mp3@@00"_s,
                                  u"c.mp3@/lists/B@01"_s, u"d.mp3@/lists/A@00"_s}));
    QCOMPARE(list.codecs().size(), list.count());
    bool thrown = false;
    try {
        // Asking for a folder out of range, unlike removing, throws, and the exception carries the
        // index that was asked for.
        list.folderOf(list.count());
    } catch (const ListIndexError &e) {
        thrown = e.index() == list.count();
    }
    QVERIFY(thrown);

    list.clear();
    QCOMPARE(list.count(), 0);
    QVERIFY(list.codecs().isEmpty());
    // After clear the new rows must show their own folder and flags, with nothing left from the
    // rows that stood at these positions.
    list.append({u"e.mp3"_s}, {{true, true}}, "/lists/C");
    list.append(u"/d/four.mp3"_s);
    QCOMPARE(rows(), (QStringList{u"e.mp3@/lists/C@11"_s, u"/d/four.mp3@@00"_s}));
}

void TestFiles::atomicWrite()
{
    const QString target = path(u"list.m3u"_s);
    writeFileAtomically(target, "first");
    QCOMPARE(contentsOf(target), "first"_ba);
    // 3145745 bytes, 17 more than three whole mebibytes, so a write done in round blocks has to
    // end with a short one.
    const QByteArray big(3 * 1024 * 1024 + 17, 'z');
    writeFileAtomically(target, big);
    QCOMPARE(contentsOf(target), big);
    // Saving nothing over a large file must leave it empty, not keep the old contents.
    writeFileAtomically(target, QByteArray());
    QCOMPARE(contentsOf(target), QByteArray());
    // Hidden files are listed too, so a temporary file left by one of the three saves would show
    // up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.m3u"_s});

    // Saving into a missing folder gives the system's words, unlike reading, which says "File not
    // found". The folder is not created either.
    QCOMPARE(ioErrorOf([&] { writeFileAtomically(path(u"nofolder/x.m3u"_s), "x"); }),
             errnoWords(std::errc::no_such_file_or_directory));
    QVERIFY(!QFileInfo::exists(path(u"nofolder"_s)));
    QVERIFY(QDir(m_dir->path()).mkdir(u"taken"_s));
    put(path(u"taken/keep"_s), "kept");
    // The target is a folder with a file in it, which a save must neither replace nor empty. Which
    // error comes is left open.
    QVERIFY(ioErrorOf([&] { writeFileAtomically(path(u"taken"_s), "x"); }) != u"<no error>"_s);
    QCOMPARE(contentsOf(path(u"taken/keep"_s)), "kept"_ba);
}

void TestFiles::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<qint64>("failAfter");
    QTest::addColumn<qint64>("size");
    QTest::newRow("at the first byte") << qint64(0) << qint64(100);
    QTest::newRow("midway") << qint64(50) << qint64(100);
    // The fault comes at byte 2097155 of 3145728, after two whole mebibytes were accepted.
    QTest::newRow("in a later chunk") << qint64(2 * 1024 * 1024 + 3) << qint64(3 * 1024 * 1024);
    // With 99 of 100 bytes written the save still has to count as failed.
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
    // The unfinished copy must be gone as well, hidden or not.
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
    // Mounting normally needs root, so for an ordinary user the test is skipped below.
    mount.start(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k"_s, u"tmpfs"_s, mnt});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        QSKIP("cannot mount a small tmpfs here");
    // Unmounts on every return from here on, including a failed check. It has to happen before
    // cleanup, which cannot remove a folder that is still a mount point.
    const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {mnt}); });

    const QString target = mnt + u"/list.m3u"_s;
    const QByteArray old = "#EXTM3U\r\n#EXTINF:1,old\r\n/old.mp3\r\n";
    writeFileAtomically(target, old);
    // 256 KiB cannot fit into the 64 KiB filesystem, so the error comes from the kernel and not
    // from the injected fault.
    const QString error = ioErrorOf([&] { writeFileAtomically(target, QByteArray(256 * 1024, 'n')); });
    QCOMPARE(error, errnoWords(std::errc::no_space_on_device));
    QCOMPARE(contentsOf(target), old);
    QCOMPARE(QDir(mnt).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.m3u"_s});
}

void TestFiles::pointerPath()
{
    // A plain text join: /opt/tw need not exist.
    QCOMPARE(pointerFilePath(u"/opt/tw"_s), u"/opt/tw/Configure/defaultplaylist.con"_s);
}

void TestFiles::readPointer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("line"); // the playlist's name as the system's bytes
    QTest::newRow("one line") << "/m/default.m3u\r\n"_ba << "/m/default.m3u"_ba;
    QTest::newRow("two lines") << "/m/a.m3u\r\n/m/b.m3u\r\n"_ba << "/m/a.m3u"_ba;
    QTest::newRow("lf, no end") << "/m/a.m3u\n/m/b.m3u"_ba << "/m/a.m3u"_ba;
    // Only the first line counts, even when it is empty; the second is not taken in its place.
    QTest::newRow("empty first line") << "\r\n/m/b.m3u\r\n"_ba << QByteArray();
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // Ctrl-Z ends the name, and the rest of the line is dropped.
    QTest::newRow("ctrl-z inside") << "/m/a.m3u\x1a/junk\r\n"_ba << "/m/a.m3u"_ba;
    // The name comes back as the bytes in the file, undecoded, so a name that is not UTF-8 still
    // leads to its file.
    QTest::newRow("cp1252: its bytes") << "/m/\xe9t\xe9.m3u\r\n"_ba << "/m/\xe9t\xe9.m3u"_ba;
    QTest::newRow("utf-8 first line, bad second") << "/m/\xc3\xa9.m3u\r\n\xff\r\n"_ba << "/m/\xc3\xa9.m3u"_ba;
}

void TestFiles::readPointer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, line);
    // Needed before put, which creates no folders.
    QVERIFY(QDir(m_dir->path()).mkdir(u"Configure"_s));
    const QString pointer = pointerFilePath(m_dir->path());
    put(pointer, bytes);
    QCOMPARE(readPointerFile(pointer), line);
}

void TestFiles::readPointerFailures()
{
    const QString pointer = pointerFilePath(m_dir->path());
    QCOMPARE(ioErrorOf([&] { readPointerFile(pointer); }),
             u"Invalid file name: the folder %1/Configure does not exist"_s.arg(m_dir->path()));
    // Reading must not create the folder as a side effect.
    QVERIFY(!QFileInfo::exists(path(u"Configure"_s)));
    QVERIFY(QDir(m_dir->path()).mkdir(u"Configure"_s));
    QCOMPARE(ioErrorOf([&] { readPointerFile(pointer); }), u"File not found"_s);
    // Makes a folder under the pointer file's own name, so the third error differs from the two
    // before it.
    QVERIFY(QDir().mkdir(pointer));
    QCOMPARE(ioErrorOf([&] { readPointerFile(pointer); }), errnoWords(std::errc::is_a_directory));
}

void TestFiles::writePointer()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"Configure"_s));
    const QString pointer = pointerFilePath(m_dir->path());
    writePointerFile(pointer, "/m/\xc5\x9f\xc3\xa9, x.m3u");
    // The line end CR LF is added on writing and taken off again on reading.
    QCOMPARE(contentsOf(pointer), "/m/\xc5\x9f\xc3\xa9, x.m3u\r\n"_ba);
    QCOMPARE(readPointerFile(pointer), "/m/\xc5\x9f\xc3\xa9, x.m3u"_ba);
    writePointerFile(pointer, "/m/d\xe9j\xe0/m\xe9lange.m3u"); // a name that is not UTF-8
    QCOMPARE(contentsOf(pointer), "/m/d\xe9j\xe0/m\xe9lange.m3u\r\n"_ba);
    QCOMPARE(readPointerFile(pointer), "/m/d\xe9j\xe0/m\xe9lange.m3u"_ba);
    writePointerFile(pointer, "/m/b.m3u");
    // The shorter name replaces the longer one completely, with no tail left behind it.
    QCOMPARE(contentsOf(pointer), "/m/b.m3u\r\n"_ba);

    // A failed write keeps the former pointer.
    setWriteFaultForTesting(3);
    QVERIFY(ioErrorOf([&] { writePointerFile(pointer, "/m/new.m3u"); }) != u"<no error>"_s);
    QCOMPARE(contentsOf(pointer), "/m/b.m3u\r\n"_ba);
}

void TestFiles::pointerFolderProblemsNamed()
{
    // No Configure folder: reported, and not made.
    const QString pointer = pointerFilePath(m_dir->path());
    const QString missing = u"Invalid file name: the folder %1/Configure does not exist"_s.arg(m_dir->path());
    QCOMPARE(ioErrorOf([&] { writePointerFile(pointer, "/m/a.m3u"); }), missing);
    QVERIFY(!QFileInfo::exists(path(u"Configure"_s)));

    // The executable's folder itself is gone.
    const QString gone = pointerFilePath(path(u"gone"_s));
    // The message names the Configure folder although its parent is missing too.
    QCOMPARE(ioErrorOf([&] { writePointerFile(gone, "/m/a.m3u"); }),
             u"Invalid file name: the folder %1/gone/Configure does not exist"_s.arg(m_dir->path()));
    QVERIFY(!QFileInfo::exists(path(u"gone"_s)));

    // A regular file named Configure stands where the folder should be.
    const QString blocker = path(u"Configure"_s);
    put(blocker, "not a folder");
    const QString named = u"%1 is a file, not a folder"_s.arg(blocker);
    QCOMPARE(ioErrorOf([&] { writePointerFile(pointer, "/m/a.m3u"); }), named);
    // Reading and writing report the blocking file in the same words, and the file keeps its
    // contents.
    QCOMPARE(ioErrorOf([&] { readPointerFile(pointer); }), named);
    QCOMPARE(contentsOf(blocker), "not a folder"_ba);
}

void TestFiles::failedReadsAreLoggedWhenAskedFor()
{
    // The check is left out when the environment sets logging rules, as those may switch the
    // category on.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QVERIFY(!lcPlaylist().isWarningEnabled()); // quiet unless asked for
    QLoggingCategory::setFilterRules(u"tw.playlist=true"_s);
    // Filter rules hold for the whole process, so the guard clears them even when a check returns
    // early.
    const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // What the box does not say: which file, and the system's own words.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read .*missing\\.m3u.* no such file"_s));
    QCOMPARE(ioErrorOf([&] { readM3u(path(u"missing.m3u"_s)); }), u"File not found"_s);
    const QString isFolder = errnoWords(std::errc::is_a_directory);
    // An expected message has to be announced before the call that logs it, and one that never
    // comes fails the test. The system's words are escaped so that they match literally.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read .* - .*"_s + QRegularExpression::escape(isFolder)));
    QCOMPARE(ioErrorOf([&] { readM3u(m_dir->path()); }), isFolder);
    put(path(u"bad.m3u"_s), "#extm3u\r\n");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"bad\\.m3u.* does not start with the line .*#EXTM3U"_s));
    // A wrong header is not an IoError: the read returns with headerOk false, and only the log
    // says why.
    QVERIFY(!readM3u(path(u"bad.m3u"_s)).headerOk);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
