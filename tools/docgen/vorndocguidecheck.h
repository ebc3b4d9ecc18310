#ifndef VORNDOCGUIDECHECK_H
#define VORNDOCGUIDECHECK_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The guide's code comes from the samples that ctest runs: every fenced
// block follows a line "<!-- from: sample/... -->" naming the file whose
// text holds the block verbatim.
class VornDocGuideCheck
{
public:
    struct Block
    {
        // The guide's line of the fence that opens the block.
        int line = 0;
        // The file its "from:" line names, empty when none.
        QString from;
        QStringList lines;
    };

    static QList<Block> blocks(const QByteArray& guide);
    static QStringList check(const QByteArray& guide, const QString& sourceRoot);
};

#endif
