#ifndef VORNENUMSTRING_H
#define VORNENUMSTRING_H

#include <QString>

struct QMetaObject;

// The key of an enum value for log and state texts, "Unknown<enum> (<value>)"
// when there is none.
QString getEnumString(const QMetaObject* meta, int value, const char* enumName);

#endif
