/*
 * Turns the log page's source into Markdown, copying ordinary lines and building table rows from
 * those that start with "@ ". Each row's text is looked up in the source file it names, and faults
 * go to the caller's error list while the writing continues.
 */
#include "vorndoclogtexts.h"

#include <QFile>
#include <QHash>

namespace {

const char kTableHead[] = "| where | the line says | what it means |\n|---|---|---|\n";

QString sourceText(const QString& sourceRoot, const QString& file, QHash<QString, QString>& cache)
{
    // Each file is read once per run. An unreadable one is kept as empty text, so a non-empty text
    // sought in it is reported as not found.
    if (!cache.contains(file)) {
        QFile in(sourceRoot + QLatin1Char('/') + file);
        cache.insert(file, in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString());
    }
    return cache.value(file);
}

}  // namespace

QString VornDocLogTexts::write(const QByteArray& source, const QString& sourceRoot, QStringList& errors)
{
    QHash<QString, QString> files;
    QString out;
    bool inTable = false;
    int lineNumber = 0;
    for (const QString& line : QString::fromUtf8(source).split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (!line.startsWith(QLatin1String("@ "))) {
            inTable = false;
            out += line + QLatin1Char('\n');
            continue;
        }
        // A " | " inside the text or the meaning would give a fourth part and the line would be
        // refused.
        const QStringList parts = line.mid(2).split(QStringLiteral(" | "));
        if (parts.size() != 3) {
            errors << QStringLiteral("logs.txt:%1: a text line is \"@ file | text | meaning\"").arg(lineNumber);
            continue;
        }
        const QString file = parts.at(0).trimmed();
        const QString text = parts.at(1).trimmed();
        // The row is written even when the text is not found; only the error list shows it.
        if (!sourceText(sourceRoot, file, files).contains(text))
            errors << QStringLiteral("logs.txt:%1: \"%2\" is not in %3").arg(lineNumber).arg(text, file);
        if (!inTable)
            out += QLatin1String(kTableHead);
        inTable = true;
        const QString shortFile = file.section(QLatin1Char('/'), -1);
        // Pipes are escaped only here, after the search, which needs the text as the source has
        // it.
        out += QStringLiteral("| `%1` | «%2» | %3 |\n").arg(shortFile, QString(text).replace(QLatin1Char('|'), QStringLiteral("\\|")),
                                                           parts.at(2).trimmed());
    }
    // A source ending in a line break splits into a last empty piece, which adds a second one:
    // "a\n" becomes "a\n\n" and is cut back to "a\n".
    while (out.endsWith(QStringLiteral("\n\n")))
        out.chop(1);
    return out;
}
