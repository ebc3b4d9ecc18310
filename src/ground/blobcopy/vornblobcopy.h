#ifndef VORNBLOBCOPY_H
#define VORNBLOBCOPY_H

#include <QByteArray>
#include <QScriptValue>
#include <QVariant>

class QObject;

// Converts what a script passes (byte arrays, strings, lists of numbers,
// devices, objects with a data method) to raw bytes of a target array, and back.
class VornBlobCopy
{
public:
    explicit VornBlobCopy(QByteArray* target);

    QVariant copyOutByteArr() const;
    QString copyOutStr() const;
    QVariant copyOutArr() const;

    int copyFrom(const QScriptValue& value, bool clear = false, bool utf8 = true);
    int copyFrom(const QVariant& value, bool clear = false, bool utf8 = true);
    int copyFrom(QObject* object, bool clear = false);
    qint64 copyToObj(QObject* object);

    // The variant a script value stands for: the data of an object made by
    // a script class, else the value's own; a number alone is a double. A
    // value nested deeper than VornValueNesting's limit stands for none: the
    // conversion would recurse once a level.
    static QVariant variantOf(const QScriptValue& value);
    // variantOf, or false for a value nested too deep.
    static bool variantWithin(const QScriptValue& value, QVariant* variant);
    static QString noSupported(const QVariant& value);
    // Why the value gives no bytes: its nesting, else its type.
    static QString noSupported(const QScriptValue& value);

private:
    void appendText(const QString& text, bool utf8);
    void appendList(const QVariantList& list, bool utf8);
    void appendIndexedMap(const QVariantMap& map, bool utf8);

    QByteArray* m_target;
};

#endif
