#ifndef MODBUSSLAVEPROCESS_H
#define MODBUSSLAVEPROCESS_H

#include <QList>
#include <QProcess>
#include <QString>

// Debian's pymodbus as a Modbus RTU slave on a serial port, run by
// modbusslave.py beside this file: it holds the holding registers the test
// gives it and tells what it did on its standard output.
class ModbusSlaveProcess
{
public:
    ~ModbusSlaveProcess();

    // The Python that has Debian's modules, or empty when pymodbus is missing.
    static QString python();
    // Registers as the slave's lines and the sample page write them:
    // decimal, one blank apart.
    static QString lineOf(const QList<int>& registers);

    bool start(const QString& port, int unit, const QList<int>& registers);
    bool hold(const QList<int>& registers);
    // The next reply goes out with one byte changed after its CRC was made.
    bool corruptNextReply();
    // Waits until the output from `from` on shows the line.
    bool waitFor(const QString& line, int from = 0);
    int outputSize() const { return m_output.size(); }
    // Gone at once, as a device that loses power.
    void kill();
    QString output() const { return m_output; }

private:
    static constexpr int kWaitMs = 20000;

    bool command(const QString& text, const QString& answer);

    QProcess m_process;
    QString m_output;
};

#endif
