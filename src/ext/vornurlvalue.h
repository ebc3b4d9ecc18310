#ifndef VORNURLVALUE_H
#define VORNURLVALUE_H

#include <QScriptValue>
#include <QUrl>

class QScriptEngine;

// URLs between scripts and host objects: a text, an object with a `url`
// member, or a script value that holds a QUrl. Until the QUrl script type
// exists, host objects hand URLs to scripts as such values, which print as
// their text.
class VornUrlValue
{
public:
    VornUrlValue() = delete;

    // Any other value leaves the URL as it was.
    static void fromScriptValue(const QScriptValue& value, QUrl& url);
    static QScriptValue toScriptValue(QScriptEngine* engine, const QUrl& url);
};

#endif
