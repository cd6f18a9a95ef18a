#pragma once
// A Dialogs for tests: records every box shown and answers questions and file dialogs from
// scripted queues. An unscripted question answers No; an unscripted file dialog is cancelled.

#include "Dialogs.h"

#include <QDebug>
#include <QList>
#include <QQueue>
#include <QStringList>

class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() : m_previous(setDialogs(this)) {}
    ~ScriptedDialogs() override { setDialogs(m_previous); }

    struct Box {
        enum Kind { Message, Error, Question } kind;
        QString text;
        QString caption;
    };

    QList<Box> shown;              // in the order shown
    QQueue<bool> answers;          // for askYesNo
    QQueue<QStringList> fileRuns;  // for runFileDialog: the files chosen; an empty list cancels
    QList<FileDialog> dialogsRun;  // copies of each dialog as it was opened

    void showMessage(QWidget *, const QString &text) override
    {
        shown.append({Box::Message, text, applicationTitle()});
        qInfo("message box: %s", qPrintable(text)); // names the box when a check fails
    }
    void showError(QWidget *, const QString &text) override
    {
        shown.append({Box::Error, text, applicationTitle()});
        qInfo("error box: %s", qPrintable(text));
    }
    bool askYesNo(QWidget *, const QString &text, const QString &caption) override
    {
        shown.append({Box::Question, text, caption});
        return answers.isEmpty() ? false : answers.dequeue();
    }
    bool runFileDialog(QWidget *, FileDialog &dialog) override
    {
        dialogsRun.append(dialog);
        if (fileRuns.isEmpty())
            return false;
        const QStringList files = fileRuns.dequeue();
        if (files.isEmpty())
            return false;
        dialog.files = files;
        dialog.fileName = files.first();
        return true;
    }

    QStringList texts(Box::Kind kind) const
    {
        QStringList out;
        for (const Box &b : shown)
            if (b.kind == kind)
                out.append(b.text);
        return out;
    }
    QStringList messages() const { return texts(Box::Message); }
    QStringList errors() const { return texts(Box::Error); }
    void clear() { shown.clear(); }

private:
    Dialogs *m_previous;
};
