#pragma once
// The program's four windows, created as the program creates them (main window, About, Jump,
// Enqueue, with the globals set) and destroyed in reverse order. A ScriptedDialogs is installed
// first, so no box shown during creation or later ever blocks a test. Unless told otherwise, the
// pointer file beside the test executable is first made to name no default playlist, so the start
// is silent whatever an earlier run left there.

#include "About.h"
#include "Enqueed.h"
#include "Jumpform.h"
#include "ListBox.h"
#include "Main.h"
#include "PacedDevice.h"
#include "ScriptedDialogs.h"
#include "Windows.h"
#include "pathlist.h"
#include "textlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

class Windows4 {
public:
    enum class Pointer { Empty, AsItIs };

    explicit Windows4(Pointer pointer = Pointer::Empty)
    {
        if (pointer == Pointer::Empty)
            writeEmptyPointerFile();
        PacedDevice::installForDriver();
        Form1 = new TForm1;
        AboutBox = new TAboutBox;
        Jump = new TJump;
        Enq = new TEnq;
    }
    ~Windows4()
    {
        delete Enq;
        Enq = nullptr;
        delete Jump;
        Jump = nullptr;
        delete AboutBox;
        AboutBox = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
    Windows4(const Windows4 &) = delete;
    Windows4 &operator=(const Windows4 &) = delete;

    // Replaces the playlist. A title without a path gets one that names no file. The titles are
    // copied first: they may be the playlist's own.
    static void setPlaylist(const QStringList titles, const QStringList &paths = {})
    {
        QStringList rowPaths;
        for (int i = 0; i < titles.size(); ++i)
            rowPaths.append(paths.value(i, QStringLiteral("/nonexistent/") + titles.at(i)));
        Form1->player->playlist().clear();
        Form1->player->playlist().appendRows(titles, rowPaths);
    }

    // The Configure folder and pointer file beside this test's own executable.
    static QString configureDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Configure"); }
    static QString pointerPath() { return configureDir() + QStringLiteral("/defaultplaylist.con"); }

    static void writeEmptyPointerFile()
    {
        QFile::remove(configureDir()); // a plain file left in the folder's place
        QDir().mkpath(configureDir());
        QFile f(pointerPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("\r\n") != 2)
            qFatal("cannot write %s", qPrintable(pointerPath()));
    }

    // The path of a generated MP3 fixture, e.g. fixture("short1.mp3").
    static QString fixture(const QString &name)
    {
        return QDir(QStringLiteral(TW_FIXTURE_DIR)).filePath(name);
    }

    // A member: installed before the windows are created, removed after they are destroyed.
    ScriptedDialogs boxes;
};
