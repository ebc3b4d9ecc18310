#ifndef VORNHTTPBODYREADER_H
#define VORNHTTPBODYREADER_H

#include <QFile>
#include <QList>
#include <QString>

#include "vornhttpmultipart.h"
#include "vornhttprequest.h"

class QObject;

// The body of a POST request, kept in a temporary file of its own so that a
// large upload never sits in memory: written as its bytes come, then read as
// URL-encoded arguments or as the parts of a multipart form.
class VornHttpBodyReader
{
public:
    // One part of a multipart body; its data stays in the file.
    using Fragment = VornHttpMultipart::Part;

    // Log lines of the scan name the given object as their sender.
    explicit VornHttpBodyReader(QObject* logSender = nullptr) : m_logSender(logSender) {}

    // A fresh file of a name no one else has.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    void write(const QByteArray& bytes) { m_file.write(bytes); }
    // Once the body is complete: the file again from its start, read-only.
    bool reopenForReading();
    // Removes the file; clear() also forgets its name and the parts.
    void remove();
    void clear();
    void close() { m_file.close(); }
    QString fileName() const { return m_file.fileName(); }
    qint64 size() const { return m_file.size(); }

    // The arguments of the first line of a URL-encoded body.
    VornHttpRequest::Args urlEncodedArgs();
    // Finds the parts of a multipart body; on a malformed part it gives the
    // reason in `failure` and returns false. The event loop runs now and
    // then, so that a large body does not stall other connections.
    bool scanMultipart(const QString& boundary, QString* failure);

    const QList<Fragment>& fragments() const { return m_fragments; }
    QByteArray readAll();
    QByteArray readFragment(int num);

private:
    void forgetFile();

    QObject* m_logSender = nullptr;
    QFile m_file;
    bool m_named = false;
    QList<Fragment> m_fragments;
};

#endif
