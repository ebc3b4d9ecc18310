#ifndef VORNDOCGUIDECHECK_H
#define VORNDOCGUIDECHECK_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The guide's code comes from the samples that ctest runs: every fenced
// block follows a line "<!-- from: sample/... -->" naming the file whose
// text holds the block verbatim.
class VornDocGuideCheck
{
public:
    static QStringList check(const QByteArray& guide, const QString& sourceRoot);
};

#endif
