#ifndef QURLWRAPPER_H
#define QURLWRAPPER_H

#include <QUrl>

#include "vornvaluewrapper.h"

// The script type `QUrl`. Hosts travel in ACE form; http, https and ftp
// URLs get their default port when a text makes them, and their text form
// leaves the default http and https ports out. Unlike the other value
// types, the reader also takes texts and objects with a "url" entry, so
// host methods take URLs as texts too.
class QUrlWrapper : public VornValueWrapper<QUrlWrapper, QUrl>
{
public:
    static constexpr const char* kName = "QUrl";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void fromScriptValue(const QScriptValue& value, QUrl& url);
    static QString toStringValue(QUrl& url);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);

    static void applyDefaultPort(QUrl& url);
    static QString aceOf(const QString& host);
    static void setAceHost(QUrl& url);
    static QString unicodeHostOf(const QUrl& url);
};

#endif
