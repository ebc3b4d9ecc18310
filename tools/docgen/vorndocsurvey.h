#ifndef VORNDOCSURVEY_H
#define VORNDOCSURVEY_H

#include <QList>
#include <QScriptValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include "vorndocsurface.h"

class QMetaObject;
class QScriptEngine;

// Finds what a post's scripts can reach and how: the globals a post engine
// has beyond the language's own, each plug-in's object and the constructors
// its install adds, read from the meta-objects and the script objects
// themselves.
class VornDocSurvey
{
public:
    explicit VornDocSurvey(QScriptEngine* engine);

    // The host's globals and constructors, then each plug-in's in turn.
    void surveyHost(const QStringList& threadGlobals);
    // The classes a post installs by name, each installed in turn.
    void surveyNamed(const QStringList& names);
    // A global the engine holds only while a handler runs (`http`).
    void surveyClass(const QString& name, const QMetaObject* metaObject);
    // False with the reason in errors() when the plug-in does not load.
    bool surveyPlugin(const QString& plugin);

    const QList<VornDocSurface>& surfaces() const { return m_surfaces; }
    const QStringList& errors() const { return m_errors; }

    // The levels of a class chain below QObject.
    static QList<VornDocLevel> metaLevels(const QMetaObject* metaObject);
    // The globals a plain engine of the language has.
    static QSet<QString> languageGlobals();
    static QStringList globalNames(QScriptEngine* engine);

private:
    // `installedBy`: the name a script gave post.install for them, if any.
    void surveyGlobals(const QStringList& names, const QString& plugin, const QString& installedBy = QString());
    bool isGlobalObject(const QScriptValue& value) const;
    VornDocSurface describe(const QString& name, const QScriptValue& value);
    void describeConstructor(VornDocSurface& surface, const QScriptValue& constructor);
    // The instance and, in `form`, the expression that made it.
    QScriptValue sampleInstance(const QString& name, QString& form);
    void addPrototypes(VornDocSurface& surface, QScriptValue prototype);
    void describeObject(VornDocSurface& surface, const QScriptValue& object, const QString& fallbackId);
    void addScriptOwnMembers(VornDocLevel& level, const QScriptValue& object) const;

    QScriptEngine* m_engine;
    QSet<QString> m_known;
    QSet<QString> m_threadGlobals;
    QList<VornDocSurface> m_surfaces;
    QStringList m_errors;
};

#endif
