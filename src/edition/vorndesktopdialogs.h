#ifndef VORNDESKTOPDIALOGS_H
#define VORNDESKTOPDIALOGS_H

#include <QCoreApplication>
#include <QScriptValue>
#include <QString>

class QScriptContext;
class QScriptEngine;
class VornServer;

// The desktop edition's modal boxes, choosers and the scripts' dialog and
// tray functions. Boxes are widgets: they open only in the GUI thread, and a
// script thread that asks for one gets a script error.
class VornDesktopDialogs
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornDesktopDialogs() = delete;

    enum BoxIcon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

    static bool inGuiThread();
    // The application's descendant "server", null when there is none.
    static VornServer* findServer();
    static void messageBox(int icon, const QString& text, const QString& title);
    static QString existingDirectory(const QString& defDir, const QString& title);
    static QString openFileName(const QString& defDir, const QString& title, const QString& mask);
    // The file chooser's one filter from a comma-separated mask: the MIME
    // types' descriptions and all their patterns.
    static QString fileFilter(const QString& mask);

    static QScriptValue scriptDialog(QScriptContext* context);
    static QScriptValue scriptTrayMessage(QScriptContext* context);
    // The refusal a script thread gets for a window it may not open.
    static QScriptValue refuseOutsideGuiThread(QScriptContext* context, const QString& function);

private:
    // A script's message and title: the first non-empty string argument,
    // then the next string; other arguments are skipped.
    struct MessageArguments
    {
        QString function;
        QString message;
        QString title;
    };
    static bool readMessageArguments(QScriptContext* context, const QString& usage, MessageArguments& out);
    static QString chooserCaption(const QString& title, const char* what);
    static QString startFolder(const QString& defDir);
};

#endif
