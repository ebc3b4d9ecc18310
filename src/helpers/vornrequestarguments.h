#ifndef VORNREQUESTARGUMENTS_H
#define VORNREQUESTARGUMENTS_H

#include <QScriptValue>
#include <QUrl>

class QScriptContext;

// What a script passes to a requester's get, post, put or del, in any order:
// a boolean or number for raw bodies (the last one counts), the first
// function as the callback, the first value that gives a valid URL, and any
// other object as the callback's this (the last one wins).
struct VornRequestArguments
{
    bool hasRaw = false;
    bool raw = false;
    QScriptValue callback;
    QUrl url;
    // The caller's this when no object was given.
    QScriptValue callbackThis;

    static VornRequestArguments parse(QScriptContext* context);
};

#endif
