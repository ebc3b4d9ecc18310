#include "vornsocketshutdownhelper.h"


VORNSocketShutdownHelper::VORNSocketShutdownHelper(QObject* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
}

// The socket is only cut off here and stays in its thread: it is deleted
// there with its worker when the thread ends. Deleting it from another
// thread pulled it from under its own calls (abort() reports the end from
// inside itself), and a socket moved away no longer belongs to the loop
// that drives it.
void VORNSocketShutdownHelper::shutdown()
{
    if (m_done)
        return;
    m_done = true;
    if (QObject* socket = m_socket.data())
        socket->disconnect();
    m_socket = nullptr;
    emit shutdownFinished();
}
