#include "qtservicecontrolreader.h"

void QtServiceControlReader::append(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    m_buffer.append(zero < 0 ? bytes : bytes.left(zero));
}

bool QtServiceControlReader::takeLine(QByteArray* line)
{
    const int end = m_buffer.indexOf("\r\n");
    if (end < 0)
        return false;
    *line = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    return !line->isEmpty();
}
