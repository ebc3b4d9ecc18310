#ifndef KNOWNOBJECTS_H
#define KNOWNOBJECTS_H

#include <QtGlobal>

class QObject;

// The native objects behind the script objects met last, known by the
// script objects' addresses (QScriptValue::objectId), so that a call made
// in a loop finds its object without asking the engine. Nothing here holds
// an object: its users forget an entry before its address can come to
// another object.
class KnownObjects
{
public:
    QObject* find(qint64 objectId) const;
    void remember(qint64 objectId, QObject* object);
    void forgetId(qint64 objectId);
    void forgetObject(const QObject* object);

private:
    struct Entry
    {
        qint64 objectId = 0;
        QObject* object = nullptr;
    };
    // A loop over two objects finds both.
    static constexpr int kEntries = 2;

    Entry m_entries[kEntries];
    int m_next = 0;
};

#endif
