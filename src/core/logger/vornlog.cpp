/*
 * Takes a log call from its sender to a written line. The sender becomes a source name, empty
 * texts and filtered levels drop out, and a collapsible message is written only when it opens a
 * new series; its repeats are just counted.
 */
#include "vornlog.h"

#include <QCoreApplication>
#include <QObject>

#include "vornlog_p.h"

namespace {

bool messagePasses(const QString& text, int level)
{
    return !text.isEmpty() && logPasses(level);
}

QString sourceName(const QObject* sender)
{
    if (sender) {
        const QString name = sender->objectName();
        return name.isEmpty() ? QString::fromLatin1(sender->metaObject()->className()) : name;
    }
    if (const QCoreApplication* app = QCoreApplication::instance())
        return app->objectName();
    return QStringLiteral("Vorn");
}

} // namespace

void logMsg(QObject* sender, const char* file, int line, const char* function,
            const QString& text, int level, bool collapse)
{
    // Checked here as well as in logMsgAs, so a filtered message costs no name lookup.
    if (!messagePasses(text, level))
        return;
    logMsgAs(sourceName(sender), file, line, function, text, level, collapse);
}

void logMsgAs(const QString& source, const char* file, int line, const char* function,
              const QString& text, int level, bool collapse)
{
    if (!messagePasses(text, level))
        return;
    // Comes before the count, so that a series past its window is closed first and the message is
    // then counted against what is left.
    expireSeries();
    const QString fileText = QString::fromUtf8(file);
    const QString functionText = QString::fromUtf8(function);
    if (collapse && !countInSeries(source, fileText, line, functionText, text, level))
        return;
    writeLogLine(source, fileText, line, functionText, text, level, collapse);
}
