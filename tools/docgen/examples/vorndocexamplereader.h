#ifndef VORNDOCEXAMPLEREADER_H
#define VORNDOCEXAMPLEREADER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "vorndocexample.h"

// The example blocks of a reference page (the fenced "js" blocks under its
// "## Example" heading) with the results their comments show. A block that
// shows no result, or a comment that starts like a result in none of the
// forms, is an error naming the page's line.
class VornDocExampleReader
{
public:
    VornDocExampleReader() = delete;

    // `page` is the page's path in the source tree.
    static QList<VornDocExample> read(const QString& page, const QByteArray& text, QStringList& errors);
    // Where a line of an example stands, for messages: "PAGE:LINE".
    static QString where(const VornDocExample& example, int line);

private:
    static void readShown(VornDocExample& example, QStringList& errors);
};

#endif
