#ifndef VORNLOGCUT_H
#define VORNLOGCUT_H

#include <QString>
#include <QStringView>

// The bound of one log text. A script may log a text of any size, and a line
// of that size would be copied to the console, the file, the recent lines
// handed to browsers and the series of repeats, and kept there. So a text is
// cut after kMaxBytes of UTF-8, between two characters, and ends in a mark
// with the number of bytes left out; only the head that stays is copied.
class VornLogCut
{
public:
    static constexpr int kMaxBytes = 64 * 1024;
    enum class Ends { AsGiven, Trimmed };

    VornLogCut() = delete;

    // The text, with the white space at its ends removed for Trimmed, within
    // the bound: the text itself, not a copy, when nothing is cut or trimmed.
    static QString bounded(const QString& text, Ends ends);
    // How many UTF-16 units from the start fit in the bytes: never half of a
    // surrogate pair, so never part of a character.
    static int fittingUnits(QStringView text, qint64 bytes);
    // The UTF-8 size, as Qt writes it (a lone surrogate becomes "?").
    static qint64 utf8Size(QStringView text);
};

#endif
