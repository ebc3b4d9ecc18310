#ifndef VORNDOCLOGTEXTS_H
#define VORNDOCLOGTEXTS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// docs/logs.md from its source, tools/docgen/logs.txt: Markdown copied as it
// is, except lines of the form
//
//   @ src/core/server/vornserver.cpp | инициализация завершена | meaning
//
// which become rows of a table (one table per run of such lines) holding
// the text the code logs, checked to be in that source file, so that a
// changed text breaks the check instead of leaving the page behind.
class VornDocLogTexts
{
public:
    static QString write(const QByteArray& source, const QString& sourceRoot, QStringList& errors);
};

#endif
