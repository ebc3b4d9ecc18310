#ifndef QNETWORKCOOKIEWRAPPER_H
#define QNETWORKCOOKIEWRAPPER_H

#include <QNetworkCookie>

#include "vornvaluewrapper.h"

// The script type `QNetworkCookie`: name and value as bytes (UTF-8 texts
// up to a zero byte in scripts), domain, path, expiry and the secure and
// HttpOnly flags, with the raw header form.
class QNetworkCookieWrapper : public VornValueWrapper<QNetworkCookieWrapper, QNetworkCookie>
{
public:
    static constexpr const char* kName = "QNetworkCookie";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A copy of a cookie, a ByteArray as the name, or a name and a value.
    static void fromScriptArgs(QScriptContext* context, QNetworkCookie& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
};

#endif
