#ifndef VORNXMLEXTENDABLEOBJECT_H
#define VORNXMLEXTENDABLEOBJECT_H

#include <QDir>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>

// A QObject whose script object is filled from XML configuration elements:
// attributes become properties, child elements nested objects, and `script`
// and `eval` tags are evaluated. Paths resolve against its directory.
class VornXmlExtendableObject : public QObject
{
    Q_OBJECT
public:
    VornXmlExtendableObject(QObject* parent, QScriptEngine* engine, const QDir& dir);
    ~VornXmlExtendableObject() override;

    using QObject::property;
    // The text at a path of the configuration object; the path ends at the
    // first empty name.
    Q_INVOKABLE QString property(QString a0, QString a1 = QString(), QString a2 = QString(),
                                 QString a3 = QString(), QString a4 = QString());
    Q_INVOKABLE QDir getPostDir();
    Q_INVOKABLE QString getAbsPath(QString path);
    Q_INVOKABLE QString getRelPath(QString path);

    // Applies one element to this object and its configuration object;
    // results of `script` tags go to parentValue.
    void extendByXmlElement(QScriptValue parentValue, const QDomElement& element, const QString& fileName);

protected:
    QString configValue(const QStringList& path) const;

    QPointer<QScriptEngine> engine;
    QScriptValue configObject;
    QDir postDir;

private:
    void applyAttributes(const QDomElement& element);
    void applyTag(QScriptValue& parentValue, const QDomElement& child, const QString& fileName, const char* kind);
    QObject* logSender();
};

#endif
