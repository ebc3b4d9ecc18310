#ifndef VORNCOMPOSITEQUERIES_H
#define VORNCOMPOSITEQUERIES_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariant>

class QRegularExpression;
class QScriptEngine;
class QObject;
class VornPostRegistry;
class VornSpecialFiles;

// The information queries of several words, split at "|" or else at white
// space: the recent log lines as an update script (funcUpdateLog), a
// directory listing (ls) and a post's profiler report (profiler); then
// special file names, and the answer for a key nobody knows.
class VornCompositeQueries
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    // owner: the server, which the queries log as.
    VornCompositeQueries(QObject* owner, VornPostRegistry& posts, VornSpecialFiles& specialFiles);

    QVariant answer(const QString& ask, QScriptEngine* engine);

    static QString unknownKeyText(const QString& ask);

private:
    QVariant logUpdate(const QString& idText) const;
    // separator: what split the key ("|", or else white space).
    QVariant listing(const QStringList& parts, const QString& ask, const QRegularExpression& separator,
                     QScriptEngine* engine);
    QVariant profiler(const QStringList& parts);

    QObject* m_owner;
    VornPostRegistry& m_posts;
    VornSpecialFiles& m_specialFiles;
};

#endif
