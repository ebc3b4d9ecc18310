#ifndef VORNHTTPTEXT_H
#define VORNHTTPTEXT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace VornHttp {

// Bytes up to the first NUL, as UTF-8 text: request lines may carry a NUL
// that would otherwise cut texts differently in different places.
inline QString utf8UpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// Fills %1..%99 in one pass: a value that itself holds "%n" stays as it is.
inline QString fillTemplate(const QString& tmpl, const QStringList& values)
{
    QString out;
    out.reserve(tmpl.size() * 2);
    for (int i = 0; i < tmpl.size(); ++i) {
        if (tmpl.at(i) == QLatin1Char('%') && i + 1 < tmpl.size() && tmpl.at(i + 1).isDigit()) {
            int n = tmpl.at(i + 1).digitValue();
            int used = 1;
            if (i + 2 < tmpl.size() && tmpl.at(i + 2).isDigit() && n * 10 + tmpl.at(i + 2).digitValue() <= values.size()) {
                n = n * 10 + tmpl.at(i + 2).digitValue();
                used = 2;
            }
            if (n >= 1 && n <= values.size()) {
                out += values.at(n - 1);
                i += used;
                continue;
            }
        }
        out += tmpl.at(i);
    }
    return out;
}

}  // namespace VornHttp

#endif
