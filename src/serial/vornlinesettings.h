#ifndef VORNLINESETTINGS_H
#define VORNLINESETTINGS_H

#include <QCoreApplication>
#include <QString>

#include <functional>

#include "vornlinestate.h"

class QObject;

// The checks of the line settings that `Serial`, `QSerial` and
// `SerialTaskWrap` share: allowed values, fallbacks, the messages a script
// sees and the two `config` forms. The owner keeps the values, says how a
// refusal reaches its script, and learns of every change.
class VornLineSettings
{
    Q_DECLARE_TR_FUNCTIONS(VornLineSettings)

public:
    // Where the classes differ.
    enum class Kind { Serial, QSerial, Task };

    struct Hooks
    {
        // Raises a script error in the calling script.
        std::function<void(const QString&)> raise;
        // After a stored value; retime: the derived timing follows.
        std::function<void(bool retime)> changed;
        // The port is open: QSerial refuses most changes then, the
        // numeric config of both direct ports too.
        std::function<bool()> busy;
    };

    VornLineSettings(Kind kind, VornLineState& state, QObject* sender, const char* sourceFile, Hooks hooks);

    const VornLineState& state() const { return m_state; }

    bool setBaudRate(int rate, bool raise);
    bool setDataBits(int bits, bool raise);
    bool setStopBits(int code, bool raise);
    bool setParity(int code, bool raise);
    bool setParityS(const QString& name, bool raise);
    bool setFlowControl(int code, bool raise);
    bool setFlowControlS(const QString& name, bool raise);
    void setRtsDelay(quint16 ms);
    void setDtrDelay(quint16 ms);
    void setSilence(int chars);

    void config(int baudRate, int dataBits, int stopBits, const QString& parity, const QString& flowControl);
    void config(int baudRate, int dataBits, int stopBits, int parity, int flowControl);
    // The line of another port object, through the checks.
    void copyLine(const VornLineState& source);

    // Parity and flow control codes by the first letter of a name; -1 for
    // a name that names none.
    static int parityCode(const QString& name);
    static int flowControlCode(const QString& name);
    static QString notClosedText();
    // copy() was given something that is no serial port object.
    static QString notCopyableText(const QString& call);

private:
    bool refusedWhileOpen();
    bool allowsRate(int rate) const;
    bool allowsParity(int code) const;
    void store(qint32* field, int value, bool retime);
    void delaysOffForFlowControl(const char* function);
    void setDelay(quint16* field, const char* name, quint16 ms);
    bool configRate(int baudRate, const char* call);
    bool configStep(bool ok, const char* call, const char* setting, const QString& choices);
    QString parityChoices() const;
    QString parityCodes() const;

    Kind m_kind;
    VornLineState& m_state;
    QObject* m_sender;
    const char* m_sourceFile;
    Hooks m_hooks;
};

#endif
