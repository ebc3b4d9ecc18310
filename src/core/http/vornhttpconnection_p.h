#ifndef VORNHTTPCONNECTION_P_H
#define VORNHTTPCONNECTION_P_H

#include <QPointer>
#include <QScriptValue>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

#include "vornhttpanswercompletion.h"
#include "vornhttpanswerwriter.h"
#include "vornhttpexchange.h"
#include "vornhttpfilesender.h"
#include "vornhttprequestflow.h"
#include "vornhttprequestreader.h"
#include "vornhttpuseragent.h"

class VornHttpConnectionTable;
class VornHttpHandler;

// The private part of VornHttpConnection: the exchange its collaborators
// share, the collaborators, and what scripts keep on the connection.
class VornHttpConnectionPrivate
{
public:
    VornHttpConnectionPrivate(QObject* connection, VornHttpHost* host, std::function<void()> idleExpired,
                              std::function<void()> requestTimedOut)
        : exchange(connection, host, std::move(idleExpired)), reader(exchange, std::move(requestTimedOut)),
          writer(exchange), files(exchange, writer), flow(exchange, reader, agent), completion(exchange, writer)
    {
    }

    VornHttpExchange exchange;
    VornHttpRequestReader reader;
    VornHttpAnswerWriter writer;
    VornHttpFileSender files;
    VornHttpUserAgent agent;
    VornHttpRequestFlow flow;
    VornHttpAnswerCompletion completion;

    VornHttpConnectionTable* table = nullptr;
    QPointer<QObject> serverObject;
    QPointer<QObject> post;
    // The handler side of the post last taken, valid while post is set.
    QPointer<QObject> handlerOf;
    VornHttpHandler* handler = nullptr;
    quint64 answerTicket = 0;
    int uniqId = 0;
    QVariant tag;
    QVariant cookieObj;
    QVector<QScriptValue> scriptBinding;
    QString language;
    bool globAuth = false;
    // The client shut its sending side while answers were owed to it; the
    // socket is not read again, and closes once they are out.
    bool sendingEnded = false;
    // What waited unsent for the client when its idle time last came; -1:
    // nothing.
    qint64 unsentAtIdle = -1;
};

#endif
