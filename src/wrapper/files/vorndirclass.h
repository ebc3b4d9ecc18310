#ifndef VORNDIRCLASS_H
#define VORNDIRCLASS_H

#include <QDir>
#include <QObject>
#include <QScriptClass>
#include <QScriptString>
#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// The script class behind `QDir` objects, one per engine. An object keeps
// a QDir in its data and reads like an array of the directory's entries:
// `length` and an index that gives a QFileInfo object each. The methods
// are QDirPrototype's.
class VornDirClass : public QObject, public QScriptClass
{
    Q_OBJECT

public:
    explicit VornDirClass(QScriptEngine* engine);
    // The entry of the host's constructor table.
    static void install(QScriptEngine* engine) { new VornDirClass(engine); }

    QScriptValue newInstance(const QDir& dir);
    static QScriptValue construct(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue toScriptValue(QScriptEngine* engine, const QDir& dir);
    static void fromScriptValue(const QScriptValue& value, QDir& dir);
    // An object for the directory's absolute path alone, with Qt's default
    // settings; invalid when the engine has no QDir class.
    static QScriptValue newDirScriptObject(QScriptEngine* engine, const QDir& dir);
    // The QDir in an object's data, or null.
    static QDir* dirOf(const QScriptValue& object);

    QueryFlags queryProperty(const QScriptValue& object, const QScriptString& name, QueryFlags flags,
                             uint* id) override;
    QScriptValue property(const QScriptValue& object, const QScriptString& name, uint id) override;
    void setProperty(QScriptValue& object, const QScriptString& name, uint id, const QScriptValue& value) override;
    QScriptValue::PropertyFlags propertyFlags(const QScriptValue& object, const QScriptString& name,
                                              uint id) override;
    QScriptClassPropertyIterator* newIterator(const QScriptValue& object) override;
    QScriptValue prototype() const override;
    QString name() const override;

public slots:
    QScriptClass* getScriptClass() { return this; }

private:
    QScriptString m_length;
    QScriptValue m_prototype;
    QScriptValue m_constructor;
};

Q_DECLARE_METATYPE(QDir*)

#endif
