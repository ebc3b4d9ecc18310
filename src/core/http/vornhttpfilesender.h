#ifndef VORNHTTPFILESENDER_H
#define VORNHTTPFILESENDER_H

#include <QString>

#include "vornhttpfileanswer.h"

class QFileInfo;
class VornHttpAnswerWriter;
class VornHttpHandler;
struct VornHttpExchange;

// What a step of a file's transfer leaves to its connection.
enum class VornHttpFileProgress {
    Waiting,  // the socket's written bytes bring the next step
    Written,  // a piece was handed to the socket
    Due,      // the next piece is ready to go after the answer delay
    Ended,    // the transfer is over, whole or cut
};

// Sends a file as the answer of one connection: its head, then its pieces
// as the socket hands the ones before to the system, or on a plain socket
// the rest of a large file from the file to the socket in the system.
class VornHttpFileSender
{
public:
    using Progress = VornHttpFileProgress;

    // The head and first piece of a file leave through `writer`.
    VornHttpFileSender(VornHttpExchange& exchange, VornHttpAnswerWriter& writer);

    // Opens the file at the absolute path for the answer that the
    // request's headers ask for. A look at the kept file made after
    // `askedNs` stands for a stat of it.
    VornHttpFileAnswer::Start start(const QString& absolute, qint64 askedNs);
    // After a start of a file looked up without a look at the disk:
    // whether the path names a file.
    static bool names(VornHttpFileAnswer::Start start, const QString& absolute);
    // The status that answers a start that sends nothing, logged; 0 when
    // the file is to be sent.
    int refusalStatus(VornHttpFileAnswer::Start start, const QString& absolute) const;
    // Sends the started file; an empty content type takes the file's own.
    Progress send(const QString& absolute, bool saveToDisk, const QString& contentType);
    // The socket wrote bytes while a file is on its way.
    Progress continueAfterWritten();
    // The next piece once its delay is over.
    Progress sendDue();

    // The first of the default files that the folder holds.
    bool findDefaultFile(const QString& folder, QFileInfo* found) const;

    // The absolute path of the file a script answers with, as the answering
    // post finds it (the host without one), a folder's default file for a
    // folder; null, logged, when there is none.
    QString findAnswerFile(const QString& name, VornHttpHandler* answering) const;
    // The same for a file that a script names by its own path.
    QString findRawFile(const QString& fileName) const;
    // The same for a template, named by a path or as the post finds it.
    QString findTemplate(const QString& name, VornHttpHandler& answering) const;
    // The content type of a template's answer: the one the script asked
    // for when it names one, else the template's own, which names the
    // request's file after the template too.
    QString templateType(const QString& absolute, const QString& asked);

private:
    QString fileOrDefault(const char* function, const QString& name, QFileInfo info) const;
    bool readNextPiece();
    Progress writePiece(const QByteArray& head);
    bool sendsFileDirect() const;
    Progress sendFileDirect();
    Progress cut(const QString& text, int level);
    Progress endTransfer();

    VornHttpExchange& m_exchange;
    VornHttpAnswerWriter& m_writer;
};

#endif
