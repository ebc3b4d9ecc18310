#ifndef QVORNUI_H
#define QVORNUI_H

#include <QScriptValue>
#include <QWidget>

class QScriptEngine;

// Turns Designer form files into live top-level windows for scripts and
// works with their widgets by name. Each form's named descendants become
// nested properties of its script wrapper.
class QVORNUi : public QWidget
{
    Q_OBJECT
public:
    QVORNUi(QWidget* parent, QScriptEngine* engine);

    // Undefined when the file is missing or holds no form.
    Q_INVOKABLE QScriptValue ui_load(QString ui_fileName);
    // The object named so below wdgt (null when none; undefined without
    // wdgt), carrying wdgt's named children.
    Q_INVOKABLE QScriptValue findElem(QWidget* wdgt, QString ui_fileName);
    Q_INVOKABLE bool deleteElem(QWidget* wdgt);
    // "|" and a line per named object below wdgt that has children.
    Q_INVOKABLE QString getStructForm(QWidget* wdgt);

private:
    QScriptValue wrap(QObject* object) const;
    void attachChildren(QScriptValue& wrapper, const QObject* object) const;
    void setNamedChildren(QScriptValue& wrapper, const QObject* object, bool descend) const;
    void listStructure(const QObject* object, const QString& prefix);

    QScriptEngine* m_engine;
    QString m_structure;
};

#endif
