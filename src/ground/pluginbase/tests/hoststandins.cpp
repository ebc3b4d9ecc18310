/*
 * Gathers Qt's critical messages in one static list while a TraceCapture lives, then puts the
 * previous message handler back.
 */
#include "hoststandins.h"

QStringList TraceCapture::lines;

namespace {
void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg)
        TraceCapture::lines << text;
}
} // namespace

TraceCapture::TraceCapture()
    : m_previous(qInstallMessageHandler(collect))
{
    lines.clear();
}

TraceCapture::~TraceCapture()
{
    qInstallMessageHandler(m_previous);
}
