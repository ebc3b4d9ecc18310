/*
 * Checks that the code blocks of a Markdown guide still stand word for word in the sample files
 * they name. blocks() walks the guide line by line and pairs each fenced block with the source
 * line before it; check() then opens each named file and searches it for the block.
 */
#include "vorndocguidecheck.h"

#include <QFile>
#include <QRegularExpression>

QList<VornDocGuideCheck::Block> VornDocGuideCheck::blocks(const QByteArray& guide)
{
    const QStringList lines = QString::fromUtf8(guide).split(QLatin1Char('\n'));
    static const QRegularExpression fromLine(QStringLiteral("^<!-- from: (\\S+) -->$"));
    QList<Block> found;
    QString from;
    bool inBlock = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("```"))) {
            inBlock = !inBlock;
            if (inBlock)
                found << Block{i + 1, from, {}};
            // Cleared at the opening and the closing fence alike, so one "from:" line serves one
            // block only.
            from.clear();
            continue;
        }
        if (inBlock) {
            found.last().lines << line;
            continue;
        }
        const QRegularExpressionMatch match = fromLine.match(line);
        // Blank lines may stand between the "from:" line and the fence; other text in between
        // cancels it.
        if (match.hasMatch())
            from = match.captured(1);
        else if (!line.trimmed().isEmpty())
            from.clear();
    }
    return found;
}

QStringList VornDocGuideCheck::check(const QByteArray& guide, const QString& sourceRoot)
{
    QStringList errors;
    for (const Block& block : blocks(guide)) {
        // An empty name fails here too, so a missing "from:" line and a path outside sample/ give
        // the same error.
        if (!block.from.startsWith(QLatin1String("sample/"))) {
            errors << QStringLiteral("guide.md:%1: a code block follows no \"<!-- from: sample/... -->\" line").arg(block.line);
            continue;
        }
        QFile in(sourceRoot + QLatin1Char('/') + block.from);
        if (!in.open(QIODevice::ReadOnly)) {
            errors << QStringLiteral("guide.md:%1: %2 cannot be read").arg(block.line).arg(block.from);
            continue;
        }
        // Indentation and line breaks count, since the lines are joined again and searched as one
        // piece.
        if (!QString::fromUtf8(in.readAll()).contains(block.lines.join(QLatin1Char('\n'))))
            errors << QStringLiteral("guide.md:%1: the block is not in %2 as it stands").arg(block.line).arg(block.from);
    }
    return errors;
}
