#ifndef VORNHTTPANSWERHEADERS_H
#define VORNHTTPANSWERHEADERS_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

// The headers of an answer as a requester keeps them: one text in received
// order and a map by name. The network layer has already undone a chunked
// transfer, so that header is left out; a status other than 200 joins them
// after the first header.
struct VornHttpAnswerHeaders
{
    QByteArray text;
    QMap<QString, QString> byName;

    static VornHttpAnswerHeaders fromPairs(const QList<QPair<QByteArray, QByteArray>>& pairs, int status);

    // Names without "-", values as numbers where the whole text is one.
    QVariantMap scriptMap() const;
};

#endif
