/*
 * Builds the head of a trace line and returns the open stream, so the caller appends its values
 * and the line goes out when the last copy of the QDebug is destroyed. The file path and function
 * name pass through the two helpers first.
 */
#include "vorntrace.h"

#include <QDateTime>
#include <QMessageLogger>
#include <QRegularExpression>

QString vornTraceBaseName(const QString& path)
{
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    const int pos = path.lastIndexOf(separator);
    return pos < 0 ? path : path.mid(pos + 1);
}

QString vornTraceFunctionName(const QString& function, bool marked)
{
    // Needs whitespace before the name and parentheses after it: "bool
    // Plugin_base::connect_msg(QObject* a)" becomes "connect_msg()", while "Plugin_base::isGuiApp"
    // does not match and stays whole.
    static const QRegularExpression signature(
        QStringLiteral("^.+\\s((?:[\\w\\d]+::)+)?([\\w\\d\\<\\>~]+)(?:\\(.*\\)).*$"));
    QString name = function;
    name.replace(signature, QStringLiteral("\\2()"));
    if (marked) {
        // Cuts what the pattern left qualified: in "Plugin_base::isGuiApp" the last colon is at
        // index 12, so the name starts at 13.
        const int colon = name.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0)
            name = name.mid(colon + 1);
    }
    return name;
}

QDebug vornTraceStream(const char* file, int line, const char* function, bool marked)
{
    QDebug stream = QMessageLogger(nullptr, 0, nullptr).critical();
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz")).toLatin1();
    const QByteArray location = QStringLiteral("%1:%2").arg(vornTraceBaseName(QString::fromLocal8Bit(file))).arg(line).toLocal8Bit();
    const QByteArray name = vornTraceFunctionName(QString::fromLatin1(function), marked).toLocal8Bit();
    // Passed as char pointers because QDebug would put a QByteArray in quotes.
    stream << stamp.constData() << location.constData();
    if (marked)
        stream << "~~~~";
    stream << name.constData() << "\t";
    return stream;
}
