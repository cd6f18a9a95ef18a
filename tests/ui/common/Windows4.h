#pragma once
// The program's four windows, created as the program creates them (main window, About, Jump,
// Enqueue, with the globals set) and destroyed in reverse order. A ScriptedPlatform is installed
// first, so no box shown during creation or later ever blocks a test.

#include "About.h"
#include "Enqueed.h"
#include "Jumpform.h"
#include "ListBox.h"
#include "Main.h"
#include "ScriptedPlatform.h"
#include "Windows.h"
#include "textlist.h"

#include <QDir>
#include <QStringList>

class Windows4 {
public:
    Windows4()
    {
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

    // Replaces the playlist. A title without a path gets one that names no file.
    static void setPlaylist(const QStringList &titles, const QStringList &paths = {})
    {
        Form1->lbPlaylist->items().clear();
        Form1->lbPathSong->clear();
        Form1->lbPlaylist->items().append(titles);
        for (int i = 0; i < titles.size(); ++i)
            Form1->lbPathSong->append(paths.value(i, QStringLiteral("/nonexistent/") + titles.at(i)));
    }

    // The path of a generated MP3 fixture, e.g. fixture("short1.mp3").
    static QString fixture(const QString &name)
    {
        return QDir(QStringLiteral(TW_FIXTURE_DIR)).filePath(name);
    }

    // A member: installed before the windows are created, removed after they are destroyed.
    ScriptedPlatform boxes;
};
