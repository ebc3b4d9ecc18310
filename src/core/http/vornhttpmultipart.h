#ifndef VORNHTTPMULTIPART_H
#define VORNHTTPMULTIPART_H

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

// Finds the parts of a multipart/form-data body on a device, without
// holding a part in memory: each part is a record of where its data lies
// on the device, with the name, file name and type its head gives. Every
// record it returns lies within the device.
class VornHttpMultipart
{
public:
    struct Part
    {
        qint64 boundaryEnd = 0;  // just behind the boundary text of the part's opening line
        qint64 dataOffset = 0;
        qint64 dataLength = 0;
        QString name;
        QString fileName;
        QString contentType;
    };

    struct Hooks
    {
        // Called now and then while a long body is skipped through.
        std::function<void()> pause;
        // A parameter of a part's Content-Disposition other than name and filename.
        std::function<void(const QString& name, const QString& value)> extraParameter;
    };

    // Scans the whole device from its start. False on a malformed part, with
    // the reason in `failure`.
    static bool scan(QIODevice* device, const QString& boundary, QList<Part>* parts, QString* failure,
                     const Hooks& hooks = Hooks());

private:
    static void findBoundaryLines(QIODevice* device, const QByteArray& boundary, QList<Part>* parts,
                                  const Hooks& hooks);
    static bool readPartHead(QIODevice* device, qint64 limit, Part& part, QString* failure, const Hooks& hooks);
    static void readDisposition(Part& part, const QString& value, const Hooks& hooks);
};

#endif
