#ifndef VORNVALUEFORMAT_H
#define VORNVALUEFORMAT_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// Formats one value, or each of its bytes, with a caller's printf-style
// format, and single numbers with a field width, base or precision.
class VornValueFormat
{
public:
    VornValueFormat() = delete;

    // A format that does not fit the value sets `refusal` and gives an empty
    // text; a value of a kind it does not know is logged and gives one too.
    static QString format(const QString& format, const QVariant& value, QString* refusal);

    // A base outside 2 to 36 is logged and gives an empty text.
    static QString intFormat(int a, int fieldWidth, int base, const QString& fillChar);
    static QString uintFormat(int a, int fieldWidth, int base, const QString& fillChar);
    static QString realFormat(double a, int fieldWidth, const QString& format, int precision,
                              const QString& fillChar);

private:
    static QString formatBytes(const QByteArray& pattern, const QByteArray& bytes, QString* refusal);
    static QString formatInteger(const QByteArray& pattern, qlonglong value, QString* refusal);
    static QString formatDouble(const QByteArray& pattern, double value, QString* refusal);
};

#endif
