#ifndef VORNFREENAME_H
#define VORNFREENAME_H

#include <QString>

#include <functional>

// A name "<prefix>_<number as six upper-case hex digits>" that isTaken
// refuses: the first number is random, the next ones follow it, and after
// maxTries numbers (at most the whole space) the answer is empty, so the
// search always ends.
QString vornFreeName(const QString& prefix, quint32 space, quint32 maxTries,
                     const std::function<bool(const QString&)>& isTaken);

#endif
