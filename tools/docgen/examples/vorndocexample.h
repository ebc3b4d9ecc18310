#ifndef VORNDOCEXAMPLE_H
#define VORNDOCEXAMPLE_H

#include <QList>
#include <QString>
#include <QStringList>

// One result an example shows, written as a comment on one of its lines
// (docs/README.md lists the forms).
struct VornDocShown
{
    enum class Kind {
        // "// → text": String() of the line's value when the line runs
        Value,
        // "// throws: text": String() of what the line's statement throws
        Throws,
        // "// log: text": a log line of the example's post with that text
        Log,
        // "// GET /post/path → 200 body": a request to the example's post
        // and its answer
        Request,
    };

    Kind kind = Kind::Value;
    // The line of the example it stands on, from 1.
    int line = 0;
    // What the line shows: the value, the error, the log text or the
    // answer's body.
    QString text;
    // A request's method, target (its first path element names the post)
    // and body, and the answer's status.
    QString method;
    QString target;
    QString body;
    int status = 0;
};

// The example block of a reference page as a reader sees it, with what it
// shows.
struct VornDocExample
{
    // The page's path in the source tree, as "docs/reference/host/Timer.md".
    QString page;
    // The page's line of the example's first line.
    int pageLine = 0;
    QStringList lines;
    QList<VornDocShown> shown;

    // An example that shows requests is a post's cmd script: its function
    // ans(http) answers them.
    bool answersRequests() const
    {
        for (const VornDocShown& one : shown) {
            if (one.kind == VornDocShown::Kind::Request)
                return true;
        }
        return false;
    }
};

#endif
