#ifndef VORNMIMETYPES_H
#define VORNMIMETYPES_H

#include <QByteArray>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ctime>

class QMimeDatabase;

// The MIME queries of the process over its one MIME database (the system's
// shared MIME-info database): types of files, the information maps scripts
// read, the printable table of types and the text test of an answer.
class VornMimeTypes
{
public:
    VornMimeTypes() = delete;

    static QMimeDatabase& database();
    // By name, and by content for an existing file; "*.ext" by its suffix.
    static QMimeType ofFile(const QString& fileName);
    // The type of a file a connection answers with, by the absolute path of
    // an existing file of `size` bytes last modified at `modified`; kept
    // for the file while its size and time stay.
    static QMimeType ofAnswerFile(const QString& absolutePath, qint64 size, const timespec& modified);
    // The same for a file whose status is not at hand: it is read only
    // where the file's content decides the type.
    static QMimeType ofAnswerFile(const QString& absolutePath);
    // The name and comment of a type, as log lines show it.
    static QString describe(const QMimeType& type);
    // Adds the fields of the type to `map`.
    static QVariant typeInfo(const QMimeType& type, QVariantMap map);
    // The file's name, time and size (when it exists) with its type's fields.
    static QVariant fileInfo(const QString& fileName);
    // Whether the type's first parent is a text type.
    static bool isText(const QString& fileName);
    // Empty: every suffix with the information of its type; else the type
    // whose preferred suffix is ext ignoring case, false when none is.
    static QVariant all(const QString& ext);
    static QStringList table();

    // Whether an answer is text, from its body and the requested file name,
    // the type a file answer recorded, or else the head's Content-Type line.
    // A refusal worth a log line says why in `reason`.
    struct Answer
    {
        QByteArray body;
        QByteArray head;
        QString fileName;
        QString fileSuffix;
        QMimeType recorded;
    };
    static bool isTextContent(const Answer& answer, QString* reason);
    // A valid type that is text/plain or inherits it.
    static bool isTextType(const QMimeType& type);

private:
    // From the head's Content-Type line, its type and the type's major part.
    static bool isTextHead(const QString& line, const QString& type, const QString& major, QString* reason);
    static QString contentTypeLine(const QByteArray& head);
    static QString typeOfLine(const QString& line);
    static QString majorOf(const QString& type);
};

#endif
