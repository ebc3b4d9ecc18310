#ifndef VALUEPROBE_H
#define VALUEPROBE_H

#include <QHostAddress>
#include <QNetworkCookie>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QScriptEngine>
#include <QSize>
#include <QUrl>
#include <QtTest>

#include <initializer_list>

#include "posthost.h"

// A host object whose methods take and return value types, as host slots
// and properties do: what a script passes arrives through the conversion
// pair of the type.
class ValueProbe : public QObject
{
    Q_OBJECT

public:
    // Starts the post with the value types installed by name and this
    // probe as its global `probe`.
    void start(PostHost& post, std::initializer_list<const char*> types)
    {
        setLogThreshold(0);
        QVERIFY(post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
        QScriptEngine* engine = post.engine();
        engine->globalObject().setProperty(QStringLiteral("probe"), engine->newQObject(this));
        for (const char* type : types)
            QCOMPARE(post.text(QStringLiteral("post.install('%1')").arg(QLatin1String(type))), QStringLiteral("true"));
    }

    Q_INVOKABLE QString pointText(const QPoint& p) const { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }
    Q_INVOKABLE QString rectText(const QRect& r) const
    {
        return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
    }
    Q_INVOKABLE QString sizeText(const QSize& s) const { return QStringLiteral("%1,%2").arg(s.width()).arg(s.height()); }
    Q_INVOKABLE int charCode(QChar c) const { return c.unicode(); }
    Q_INVOKABLE QString addressText(const QHostAddress& a) const { return a.isNull() ? QStringLiteral("null") : a.toString(); }
    Q_INVOKABLE QString urlText(const QUrl& u) const { return u.toString(); }
    Q_INVOKABLE QString cookieText(const QNetworkCookie& c) const { return QString::fromUtf8(c.name() + '=' + c.value()); }
    Q_INVOKABLE QString hex(const QByteArray& bytes) const { return QString::fromLatin1(bytes.toHex()); }

    Q_INVOKABLE QPoint point() const { return QPoint(5, 6); }
    Q_INVOKABLE QSize size() const { return QSize(7, 8); }
    Q_INVOKABLE QChar letter() const { return QLatin1Char('q'); }
    Q_INVOKABLE QHostAddress address() const { return QHostAddress(QStringLiteral("10.1.2.3")); }
    Q_INVOKABLE QUrl url() const { return QUrl(QStringLiteral("http://example.org/a?b=1")); }
    Q_INVOKABLE QNetworkCookie cookie() const { return QNetworkCookie("sid", "42"); }
};

#endif
