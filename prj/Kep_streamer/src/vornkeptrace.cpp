/*
 * Writes the prefix unquoted, then turns quoting back on and returns the open stream, so the
 * caller's texts complete the same line.
 */
#include "vornkeptrace.h"

#include <QDateTime>
#include <QFileInfo>

QDebug VornKepTrace::line(const char* file, int line, const char* function)
{
    QDebug out = QMessageLogger(file, line, function).critical();
    out.noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"))
                  << QStringLiteral("%1:%2").arg(QFileInfo(QString::fromUtf8(file)).fileName()).arg(line)
                  << "~~~~" << function;
    out.quote();
    return out;
}
