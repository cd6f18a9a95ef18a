// Opening only a regular file: what each kind of name gives, and that nothing blocks.

#include "regularfile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Makes a folder holding several kinds of name (a regular file, links, a folder, a fifo, an
// unreadable file) and checks what openRegularFile reports for them. The folder is filled once,
// before the tests, and shared by them, so no test may change it. A test that gets a descriptor
// closes it itself. FileKind is declared a metatype so that it can be a column of the data table.
Q_DECLARE_METATYPE(FileKind)

class TestRegularFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QByteArray name(const char *leaf) const { return QFile::encodeName(m_dir.filePath(QString::fromLatin1(leaf))); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile song(m_dir.filePath(QStringLiteral("song.mp3")));
        QVERIFY(song.open(QIODevice::WriteOnly));
        QCOMPARE(song.write("ID3 seven"), 9);
        song.close();
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
        // Nothing opens the fifo's other end, so a plain blocking read open of it would wait for
        // good.
        QCOMPARE(::mkfifo(name("fifo").constData(), 0600), 0);
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("song.mp3")), m_dir.filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("gone")), m_dir.filePath(QStringLiteral("dangling"))));
        QFile locked(m_dir.filePath(QStringLiteral("locked")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        // Mode 0 is set last, once the file is made and closed, so that even its owner is refused
        // later.
        QCOMPARE(::chmod(name("locked").constData(), 0), 0);
    }

    void kinds_data()
    {
        QTest::addColumn<QByteArray>("leaf");
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("regular") << QByteArray("song.mp3") << FileKind::Regular << 0;
        QTest::newRow("link to a regular file") << QByteArray("link") << FileKind::Regular << 0;
        QTest::newRow("folder") << QByteArray("folder") << FileKind::Folder << EISDIR;
        QTest::newRow("fifo without a writer") << QByteArray("fifo") << FileKind::Special << ENXIO;
        QTest::newRow("missing") << QByteArray("nothing") << FileKind::Missing << ENOENT;
        QTest::newRow("dangling link") << QByteArray("dangling") << FileKind::Missing << ENOENT;
        // The path runs through a regular file, so the system answers ENOTDIR, which counts as
        // Failed and not as Missing.
        QTest::newRow("below a file") << QByteArray("song.mp3/x") << FileKind::Failed << ENOTDIR;
    }
    void kinds()
    {
        QFETCH(QByteArray, leaf);
        QFETCH(FileKind, kind);
        QFETCH(int, error);
        QElapsedTimer clock;
        clock.start();
        const OpenedFile file = openRegularFile(name(leaf.constData()).constData());
        QVERIFY2(clock.elapsed() < 1000, "the open waited");
        QCOMPARE(file.kind, kind);
        QCOMPARE(file.error, error);
        // Only a regular file gives a descriptor; the other kinds leave the caller nothing to
        // close.
        QCOMPARE(file.fd >= 0, kind == FileKind::Regular);
        if (file.fd >= 0)
            ::close(file.fd);
    }

    void regularFileReadsAsAPlainOpen()
    {
        const OpenedFile file = openRegularFile(name("song.mp3").constData());
        QVERIFY(file.fd >= 0);
        QCOMPARE(file.size, 9);
        struct stat st = {};
        QCOMPARE(::stat(name("song.mp3").constData(), &st), 0);
        // The cast comes before the multiplication, so the nanoseconds are counted in 64 bits
        // whatever the width of time_t.
        QCOMPARE(file.mtimeNs, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
        const int flags = ::fcntl(file.fd, F_GETFL);
        // However the open avoids waiting, the caller's descriptor must have O_NONBLOCK off, as
        // after a plain open.
        QCOMPARE(flags & O_NONBLOCK, 0);
        QCOMPARE(flags & O_ACCMODE, O_RDONLY);
        QVERIFY(::fcntl(file.fd, F_GETFD) & FD_CLOEXEC);
        char bytes[16] = {};
        // Asks for 16 bytes of a 9-byte file; the 7 zeros left in the buffer end the string
        // compared next.
        QCOMPARE(::read(file.fd, bytes, sizeof bytes), ssize_t(9));
        QCOMPARE(QByteArray(bytes), QByteArray("ID3 seven"));
        ::close(file.fd);
    }

    void unreadableFileSaysWhy()
    {
        if (::geteuid() == 0)
            QSKIP("root reads a file whatever its mode");
        const OpenedFile file = openRegularFile(name("locked").constData());
        QCOMPARE(file.kind, FileKind::Failed);
        QCOMPARE(file.error, EACCES);
        QCOMPARE(file.fd, -1);
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
