#ifndef QTSERVICECONTROLCOMMAND_H
#define QTSERVICECONTROLCOMMAND_H

#include <QByteArray>

// One line of the control protocol: what it asks of the service, and whether
// a service with given flags does it.
class QtServiceControlCommand
{
public:
    enum Kind { Unknown, Terminate, Pause, Resume, Alive, Number };

    static QtServiceControlCommand fromLine(const QByteArray& line);

    Kind kind() const { return m_kind; }
    // The code of a "num:" line; 0 when its rest is not a number.
    int code() const { return m_code; }
    // Answered "true" when accepted, "false" otherwise.
    bool isAcceptedWith(int serviceFlags) const;
    static QByteArray answer(bool accepted);

private:
    Kind m_kind = Unknown;
    int m_code = 0;
};

#endif
