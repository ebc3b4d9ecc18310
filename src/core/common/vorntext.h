#ifndef VORNTEXT_H
#define VORNTEXT_H

#include <QString>

#include <string_view>

class QByteArray;
class QObject;
class QStringList;

// Text helpers shared by every area of the host.
namespace VornText {

// Bytes up to the first NUL, as UTF-8: files and request lines may carry a
// NUL that would otherwise cut texts differently in different places.
QString utf8UpToZero(const QByteArray& bytes);
QString utf8UpToZero(std::string_view bytes);
// The bytes of an array, valid while it lives unchanged.
std::string_view viewOf(const QByteArray& bytes);
QString withoutTrailingSlashes(QString text);
// An object's name for log lines: its object name, else its class name.
QString objectLabel(const QObject* object);
// The last three components of a path, to keep messages short.
QString shortFileName(const QString& path);
// "ошибка синтаксиса" with the file, line, column and parser message,
// ending in what happens next ("выход" or "пропуск").
// Fills %1..%99 in one pass: a value that itself holds "%n" stays as it is.
QString fillTemplate(const QString& tmpl, const QStringList& values);
QString syntaxErrorText(const QString& shortName, const QString& error, int line, int column,
                        const QString& outcome);
// Writes a non-negative value as exactly `width` decimal digits, zero-padded
// (higher digits dropped), and returns the place after them: formatting
// prints cost more than the dates and stamps they write.
char* putDigits(char* out, int value, int width);
// Every run of characters other than letters, digits and '_' (whole code
// points, as a Unicode-aware \W+ takes them) becomes one '_': the form of a
// post's name. A loop, because the expression's compiler costs the start more
// than the names it cleans.
QString nonWordRunsToUnderscore(const QString& text);
// The parts between runs of ASCII white space (tab, line feed, vertical tab,
// form feed, carriage return, space: what \s+ takes without Unicode
// properties), as QString::split by that expression gives them: a leading or
// trailing run leaves an empty part unless empty parts are skipped. A loop,
// for the same reason.
QStringList splitAtWhiteSpace(const QString& text, Qt::SplitBehavior behavior = Qt::KeepEmptyParts);
// Whether `first` is right before `second` somewhere in the text: a walk,
// which on paths and names this short costs less than a search for the pair.
bool hasPair(const QString& text, QChar first, QChar second);

}  // namespace VornText

#endif
