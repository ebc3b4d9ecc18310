#ifndef VORNSHAREDTAG_H
#define VORNSHAREDTAG_H

#include <QVariant>

// The form in which the process-wide tag keeps a script's value: objects
// through guarded pointers, at any depth of lists and maps, so that a tag
// whose object was deleted reads null instead of touching freed memory.
class VornSharedTag
{
public:
    VornSharedTag() = delete;

    static QVariant guarded(const QVariant& value);
    static QVariant unguarded(const QVariant& value);
};

#endif
