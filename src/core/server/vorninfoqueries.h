#ifndef VORNINFOQUERIES_H
#define VORNINFOQUERIES_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
class QScriptEngine;
struct VornServerParts;

// The server's information queries by key word. With a script engine the
// keys of two forms answer maps and lists; without, one text in script
// literal notation, whose stored texts and names are quoted so that they
// cannot end the literal. Keys of several words (the recent log lines,
// directory listings, the profiler report) and special file names follow
// the single keys; an unknown key is answered, never thrown.
class VornInfoQueries
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    // owner: the server, which the queries log as.
    VornInfoQueries(QObject* owner, VornServerParts& parts);

    QVariant answer(const QString& ask, QObject* engineObject);

    // The text of `ask`: every key, sorted, then the composite forms.
    static QString keyList();

private:
    bool singleKey(const QString& ask, QScriptEngine* engine, QVariant* result);
    bool constantKey(const QString& ask, QVariant* result) const;
    QVariant postsInfo(bool structured);
    QVariant connectionsInfo(bool structured);
    QVariant recordsInfo(bool cookies, bool structured);
    QVariant pluginsInfo(bool structured);
    QVariant scriptsInfo();
    QVariant systemInfo() const;
    QVariant interfacesInfo() const;
    static QVariant portsInfo(const QList<quint16>& ports);
    QString postNameRunning();

    QObject* m_owner;
    VornServerParts& m_parts;
};

#endif
