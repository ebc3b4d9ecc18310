/*
 * Drives a Modbus slave script as a child process, over its standard input and output. start()
 * waits for the script's "ready", and later commands count as done once their answer line has
 * come. Output is gathered in m_output only while waitFor() runs.
 */
#include "modbusslaveprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace {

// The Python on PATH may be another build without Debian's modules.
const char kPython[] = "/usr/bin/python3";

} // namespace

ModbusSlaveProcess::~ModbusSlaveProcess()
{
    kill();
}

// Returns an empty string when the interpreter is missing or cannot import both modules.
QString ModbusSlaveProcess::python()
{
    if (!QFileInfo(QLatin1String(kPython)).isExecutable())
        return QString();
    QProcess probe;
    probe.start(QLatin1String(kPython), {QStringLiteral("-c"), QStringLiteral("import pymodbus, serial_asyncio")});
    return probe.waitForFinished(kWaitMs) && probe.exitCode() == 0 ? QLatin1String(kPython) : QString();
}

QString ModbusSlaveProcess::lineOf(const QList<int>& registers)
{
    QStringList words;
    for (int value : registers)
        words << QString::number(value);
    return words.join(QLatin1Char(' '));
}

bool ModbusSlaveProcess::start(const QString& port, int unit, const QList<int>& registers)
{
    kill();
    // An old "ready" left here would end the wait before the new process is up.
    m_output.clear();
    QStringList args{QStringLiteral(VORN_MODBUS_SLAVE_SCRIPT), port, QString::number(unit)};
    args << lineOf(registers).split(QLatin1Char(' '));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QLatin1String(kPython), args);
    return m_process.waitForStarted(kWaitMs) && waitFor(QStringLiteral("ready"));
}

bool ModbusSlaveProcess::hold(const QList<int>& registers)
{
    return command(QStringLiteral("set ") + lineOf(registers), QStringLiteral("held ") + lineOf(registers));
}

bool ModbusSlaveProcess::corruptNextReply()
{
    return command(QStringLiteral("corrupt"), QStringLiteral("corrupt armed"));
}

bool ModbusSlaveProcess::command(const QString& text, const QString& answer)
{
    // Searching from here keeps an equal answer to an earlier command from being taken for this
    // one.
    const int from = m_output.size();
    m_process.write(text.toUtf8() + '\n');
    return waitFor(answer, from);
}

bool ModbusSlaveProcess::waitFor(const QString& line, int from)
{
    QDeadlineTimer deadline(kWaitMs);
    // Newlines on both sides make only a whole line match: "held 1" is not found in "held 10". The
    // one put before the output lets its first line match too.
    const QString wanted = QLatin1Char('\n') + line + QLatin1Char('\n');
    while ((QLatin1Char('\n') + m_output.mid(from)).indexOf(wanted) < 0) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired())
            return false;
        // Waiting at most 200 ms at a time lets the loop notice a process that has ended.
        if (m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200))))
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    }
    return true;
}

void ModbusSlaveProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}
