#ifndef VORNBYTEARRAYCLASS_H
#define VORNBYTEARRAYCLASS_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QScriptClass>
#include <QScriptString>
#include <QScriptValue>

class QScriptContext;
class QScriptEngine;
class VornByteArrayProto;

// The script class behind `ByteArray` objects, one per engine. An instance
// keeps its bytes in its data value, a variant holding a QByteArray, so
// instances that share a data value share their bytes. The class registers
// the engine's conversion of QByteArray, through which every byte array a
// host object hands to a script arrives as a ByteArray.
class VornByteArrayClass : public QObject, public QScriptClass
{
    Q_OBJECT

public:
    // The largest size a script may give an array, through `length` or a
    // growing method.
    static constexpr int kMaxSize = 4194304;

    explicit VornByteArrayClass(QScriptEngine* engine);
    // The entry of the host's constructor table.
    static void install(QScriptEngine* engine) { new VornByteArrayClass(engine); }
    ~VornByteArrayClass() override;
    // The class of an engine, or null before it has one.
    static VornByteArrayClass* of(const QScriptEngine* engine);

    QScriptValue constructor() const { return m_constructor; }
    // Zero bytes, the size counted against the engine's memory.
    QScriptValue newInstance(int size);
    QScriptValue newInstance(const QByteArray& bytes);
    // The bytes of an object, or null when it has none: the object's data is
    // a variant holding a QByteArray, and the pointer leads into it.
    static QByteArray* bytesOf(const QScriptValue& object);
    // The same, found without the engine's conversion when they are the
    // current bytes; the current bytes stay as they are.
    QByteArray* lookUpBytes(const QScriptValue& object) const;

    static QScriptValue construct(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue toScriptValue(QScriptEngine* engine, const QByteArray& bytes);
    static void fromScriptValue(const QScriptValue& value, QByteArray& bytes);

    // Keeps the data value behind a pointer handed out to a script alive as
    // long as this class, so the pointer never outlives its bytes.
    QByteArray* pin(const QScriptValue& object);

    QueryFlags queryProperty(const QScriptValue& object, const QScriptString& name, QueryFlags flags,
                             uint* id) override;
    QScriptValue property(const QScriptValue& object, const QScriptString& name, uint id) override;
    void setProperty(QScriptValue& object, const QScriptString& name, uint id, const QScriptValue& value) override;
    QScriptValue::PropertyFlags propertyFlags(const QScriptValue& object, const QScriptString& name,
                                              uint id) override;
    QScriptClassPropertyIterator* newIterator(const QScriptValue& object) override;
    QString name() const override;
    QScriptValue prototype() const override;

public slots:
    int data(QByteArray* arr);
    QByteArray* data();
    QScriptValue valueOf();
    QScriptClass* getScriptClass() { return this; }

public:
    Q_INVOKABLE QScriptValue newInstance(const QScriptValue& value);

private:
    enum class Named { None, Length, Object, QObject, Array, QArray };

    Named named(const QScriptString& name) const;
    QByteArray* makeCurrent(const QScriptValue& object);
    static void assignByte(QByteArray& bytes, int position, const QScriptValue& value);
    static bool assignCopy(QByteArray& bytes, const QScriptValue& value, const char* function);

    QScriptValue m_prototype;
    QScriptValue m_constructor;
    QScriptString m_length;
    QScriptString m_size;
    QScriptString m_object;
    QScriptString m_qobject;
    QScriptString m_array;
    QScriptString m_qarray;
    // The data value of the instance last queried, read or written, held
    // so that the pointer to its bytes stays good.
    QScriptValue m_currentHolder;
    QByteArray* m_current = nullptr;
    QHash<const QByteArray*, QScriptValue> m_pins;
    VornByteArrayProto* m_proto = nullptr;
};

Q_DECLARE_METATYPE(QByteArray*)

#endif
