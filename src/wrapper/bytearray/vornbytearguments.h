#ifndef VORNBYTEARGUMENTS_H
#define VORNBYTEARGUMENTS_H

#include <QByteArray>
#include <QScriptValue>
#include <QString>

class QScriptContext;

// Reads the arguments of one ByteArray method call into what the method
// needs: bytes of data arguments, the text mode, the separator of `split`,
// the options of `toHex`, the level of `zip`. A refusal comes back as the
// text the method throws; nothing here throws.
class VornByteArguments
{
public:
    // Without a context (a call from host code) there are no arguments.
    explicit VornByteArguments(QScriptContext* context);

    int count() const;
    QScriptValue at(int index) const;

    // The bytes of a data argument in the locale's codec, or false.
    static bool bytesOf(const QScriptValue& value, QByteArray& bytes);
    // "тип данных '%1' (%2) не поддерживается" for a value without bytes,
    // "значение вложено глубже 256 уровней" for one nested too deep.
    static QString refusal(const QScriptValue& value);

    // The last truth value among the arguments: texts in UTF-8.
    bool utf8Mode() const;
    // Appends every argument that is no truth value, when `skipBooleans`,
    // else every one; returns the index of the first refused, or -1.
    int appendEach(QByteArray& target, bool utf8, bool skipBooleans) const;

    struct Hex
    {
        bool plain = false;
        QString separator = QStringLiteral(" ");
    };
    // The first truth value and the first text.
    Hex hexOptions() const;

    // A first numeric argument, 0 taken as 1; zlib's default otherwise.
    int zipLevel() const;

    struct Separator
    {
        enum class Kind { None, Byte, Bytes, Refused } kind = Kind::None;
        char byte = 0;
        QByteArray bytes;
        QString refusal;
    };
    // The separator of `split`; an empty one splits nothing.
    Separator separator() const;

private:
    QScriptContext* m_context;
    // Read once: QScriptContext::argument asks the engine for the arguments
    // object anew at every call.
    QScriptValueList m_values;
};

#endif
