#ifndef VORNPLAINVALUEWRITER_H
#define VORNPLAINVALUEWRITER_H

#include <QByteArray>
#include <QVariant>

// Appends a text or a byte array value to a frame exactly as a data stream
// of version 12 writes the QVariant, without making a stream and its buffer
// object for every message; other types are left to the stream.
class VornPlainValueWriter
{
public:
    VornPlainValueWriter() = delete;

    // False, with nothing appended, when the value is of another type.
    static bool append(const QVariant& value, QByteArray* out);
    // What append writes of the value; -1 for another type.
    static int size(const QVariant& value);
    // What appendBytes writes.
    static int bytesSize(const QByteArray& bytes);
    // A byte array as the stream writes it: its length, or all ones when
    // it is null, and its bytes.
    static void appendBytes(const QByteArray& bytes, QByteArray* out);
    static void appendNumber(quint32 number, QByteArray* out);
};

#endif
