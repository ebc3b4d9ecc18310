/*
 * Converts URLs between script values and QUrl, trying a QUrl held in the value's data or variant
 * first and sending only text, given directly or in a `url` member, through the parser.
 */
#include "vornurlvalue.h"

#include <QScriptEngine>

namespace {

// A host given in its ACE form is kept in the readable form.
QUrl parsed(const QString& text)
{
    QUrl url(text, QUrl::TolerantMode);
    const QString host = url.host(QUrl::FullyDecoded);
    if (url.isValid() && host.startsWith(QLatin1String("xn--")))
        url.setHost(QUrl::fromAce(QUrl::toAce(host)), QUrl::DecodedMode);
    return url;
}

} // namespace

void VornUrlValue::fromScriptValue(const QScriptValue& value, QUrl& url)
{
    const QVariant held = value.isObject() ? value.data().toVariant() : QVariant();
    if (held.userType() == QMetaType::QUrl) {
        url = held.toUrl();
    } else if (value.isVariant() && value.toVariant().userType() == QMetaType::QUrl) {
        url = value.toVariant().toUrl();
    } else if (value.isString()) {
        url = parsed(value.toString());
    } else if (value.isObject() && value.property(QStringLiteral("url")).isString()) {
        url = parsed(value.property(QStringLiteral("url")).toString());
    }
}

QScriptValue VornUrlValue::toScriptValue(QScriptEngine* engine, const QUrl& url)
{
    return engine->newVariant(QVariant(url));
}
