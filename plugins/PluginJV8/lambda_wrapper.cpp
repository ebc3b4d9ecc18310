#include "lambda_wrapper.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString afterLastSlash(const QString& text)
{
    const int cut = qMax(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    return text.mid(cut + 1);
}

// A frame reads "function@url:line": a file evaluated by a relative name
// has a URL without a folder ("inner@file:line.js:2"), so the function and
// the scheme are cut off before the folder. A file name may hold "@" (a
// post's "stuff@post/w.js"), a function name cannot.
QString frameTail(const QString& frame)
{
    QString location = frame.mid(frame.indexOf(QLatin1Char('@')) + 1);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?=.*:)"));
    location.remove(scheme);
    return afterLastSlash(location);
}

} // namespace

Lambda_Wrapper::Lambda_Wrapper(QJSEngine* engine)
    : QObject(engine)
    , m_engine(engine)
{
}

// The engine fills a new error object with where the running code stands:
// its own position and the stack, innermost frame first.
Lambda_Wrapper::Site Lambda_Wrapper::site(int caller) const
{
    const QJSValue probe = m_engine->newErrorObject(QJSValue::GenericError, QString());
    Site site;
    if (caller < 0) {
        site.file = afterLastSlash(probe.property(QStringLiteral("fileName")).toString());
        site.line = probe.property(QStringLiteral("lineNumber")).toInt();
        site.fileLine = QStringLiteral("%1:%2").arg(site.file).arg(site.line);
        return site;
    }
    const QStringList frames = probe.property(QStringLiteral("stack")).toString().split(QLatin1Char('\n'));
    if (caller >= frames.size()) {
        site.file = QStringLiteral("<unknown>");
        site.fileLine = QStringLiteral("<unknown>:-1");
        return site;
    }
    site.fileLine = frameTail(frames.at(caller));
    site.file = site.fileLine.section(QLatin1Char(':'), 0, 0);
    site.line = site.fileLine.section(QLatin1Char(':'), -1).toInt();
    return site;
}

QJSValue Lambda_Wrapper::line(int caller)
{
    return m_engine ? QJSValue(site(caller).line) : QJSValue();
}

QJSValue Lambda_Wrapper::file(int caller)
{
    return m_engine ? QJSValue(site(caller).file) : QJSValue();
}

QJSValue Lambda_Wrapper::file_line(int caller)
{
    return m_engine ? QJSValue(site(caller).fileLine) : QJSValue();
}

// An unset callable answers with an error value, not a throw: the calling
// script tests what it got.
QJSValue Lambda_Wrapper::missing(const char* callback, const char* slot) const
{
    if (!m_engine)
        return QJSValue();
    return m_engine->newErrorObject(QJSValue::GenericError,
                                    QCoreApplication::translate("VORN_Jv8", "не определен обратный вызов %1 для %2")
                                        .arg(QLatin1String(callback), QLatin1String(slot)));
}

QJSValue Lambda_Wrapper::call0()
{
    return callBack0 ? callBack0() : missing("callBack0", "call0");
}

QJSValue Lambda_Wrapper::call1(QJSValue arg1)
{
    return callBack1 ? callBack1(arg1) : missing("callBack1", "call1");
}

QJSValue Lambda_Wrapper::call2(QJSValue arg1, QJSValue arg2)
{
    return callBack2 ? callBack2(arg1, arg2) : missing("callBack2", "call2");
}

QJSValue Lambda_Wrapper::call3(QJSValue arg1, QJSValue arg2, QJSValue arg3)
{
    return callBack3 ? callBack3(arg1, arg2, arg3) : missing("callBack3", "call3");
}
