/*
 * Stateless helpers over Qt strings and bytes: decoding, shortening of paths, message building,
 * digit output and character scans. Apart from putDigits, which writes into the caller's buffer,
 * they return their result and leave the arguments alone.
 */
#include "vorntext.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QStringList>

QString VornText::utf8UpToZero(const QByteArray& bytes)
{
    return utf8UpToZero(viewOf(bytes));
}

std::string_view VornText::viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

QString VornText::utf8UpToZero(std::string_view bytes)
{
    // Without a NUL, find gives npos and substr takes everything; the length is passed because a
    // view need not end in a NUL.
    return QString::fromUtf8(bytes.data(), int(bytes.substr(0, bytes.find('\0')).size()));
}

QString VornText::withoutTrailingSlashes(QString text)
{
    // A text of slashes alone becomes empty, so "/" does not survive.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString VornText::objectLabel(const QObject* object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

QString VornText::shortFileName(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // A leading slash yields an empty first part that counts: "/a/b/c" becomes "a/b/c", while
    // "/b/c" stays whole.
    return parts.mid(qMax(0, parts.size() - 3)).join(QLatin1Char('/'));
}

QString VornText::syntaxErrorText(const QString& shortName, const QString& error, int line, int column,
                                  const QString& outcome)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("VornServer", text); };
    // The parser message goes in last, so a "%1" inside it is not replaced.
    return tr("ошибка синтаксиса %1").arg(shortName) + QLatin1Char('\n')
        + tr("строка-%1, столбец-%2: '%3'").arg(line).arg(column).arg(error) + QLatin1String(" - ") + outcome;
}

QString VornText::fillTemplate(const QString& tmpl, const QStringList& values)
{
    QString out;
    out.reserve(tmpl.size() * 2);
    for (int i = 0; i < tmpl.size(); ++i) {
        if (tmpl.at(i) == QLatin1Char('%') && i + 1 < tmpl.size() && tmpl.at(i + 1).isDigit()) {
            int n = tmpl.at(i + 1).digitValue();
            int used = 1;
            // Two digits count only when that many values exist: with 5 values "%12" is value 1
            // followed by "2", with 12 it is value 12.
            if (i + 2 < tmpl.size() && tmpl.at(i + 2).isDigit() && n * 10 + tmpl.at(i + 2).digitValue() <= values.size()) {
                n = n * 10 + tmpl.at(i + 2).digitValue();
                used = 2;
            }
            // Numbers outside the list, such as "%0", leave the percent sign and digits as they
            // are.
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

char* VornText::putDigits(char* out, int value, int width)
{
    // Fills from the right: 7 at width 3 gives "007", 1234 at width 2 gives "34"; no NUL is added.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
    return out + width;
}

namespace {

bool isWordCodePoint(uint codePoint)
{
    return codePoint == '_' || QChar::isLetterOrNumber(codePoint);
}

} // namespace

QString VornText::nonWordRunsToUnderscore(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    bool inRun = false;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        const bool pair = unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate();
        const uint codePoint = pair ? QChar::surrogateToUcs4(unit, text.at(i + 1)) : unit.unicode();
        // Half a surrogate pair on its own counts as a non-word character.
        const bool word = (pair || !unit.isSurrogate()) && isWordCodePoint(codePoint);
        if (word) {
            cleaned.append(unit);
            if (pair)
                cleaned.append(text.at(i + 1));
        } else if (!inRun) {
            cleaned.append(QLatin1Char('_'));
        }
        // '_' is a word character and ends a run, so "a--b" gives "a_b" but "a_-b" gives "a__b".
        inRun = !word;
        if (pair)
            ++i;
    }
    return cleaned;
}

QStringList VornText::splitAtWhiteSpace(const QString& text, Qt::SplitBehavior behavior)
{
    const auto white = [](QChar c) {
        const ushort u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    QStringList parts;
    const int size = text.size();
    int start = 0;
    int i = 0;
    for (;;) {
        while (i < size && !white(text.at(i)))
            ++i;
        // With empty parts kept, " a" gives "" and "a", and an empty text gives one empty part.
        if (i > start || behavior == Qt::KeepEmptyParts)
            parts << text.mid(start, i - start);
        // Tested after the append, so trailing white space makes one more pass and can add its
        // empty part.
        if (i == size)
            return parts;
        while (i < size && white(text.at(i)))
            ++i;
        start = i;
    }
}

bool VornText::hasPair(const QString& text, QChar first, QChar second)
{
    const QChar* chars = text.constData();
    for (int i = 1; i < text.size(); ++i) {
        if (chars[i] == second && chars[i - 1] == first)
            return true;
    }
    return false;
}
