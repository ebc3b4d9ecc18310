#ifndef EXTPOST_H
#define EXTPOST_H

#include <QByteArray>
#include <QScriptValue>
#include <QString>

#include "posthost.h"

// A real server over a throw-away tree with one running post "main", whose
// engine the helper objects are tried in.
class ExtPost
{
public:
    // `serverElements` go inside the configuration's server element, `posts`
    // beside it: the server runs those posts itself.
    bool start(const QByteArray& serverElements = QByteArray(), const QByteArray& posts = QByteArray());
    void stop();

    QScriptValue run(const QString& code);
    // The text of the code's value, or the name and message of what it threw.
    QString text(const QString& code);

    PostHost host;
    VornPost* post = nullptr;
};

#endif
