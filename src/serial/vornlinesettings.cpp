/*
 * Checks line settings for three kinds of port object and writes the results into a state that the
 * owner holds. The setters for rate, data bits, stop bits, parity and flow control store a
 * fallback when they refuse a value, then raise a script error if asked to. Delays and silence are
 * not replaced by a fallback when out of range. Both config() forms run the setters with those
 * errors switched off and raise a message naming the call and the setting instead. Flow control
 * and RS-485 delays exclude each other, and flow control wins.
 */
#include "vornlinesettings.h"

#include <QObject>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "vornlog.h"
#include "vornserialposix.h"

namespace {

const int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400, 19200,
                      38400, 56000, 57600, 115200, 128000, 230400, 256000, 460800};
constexpr int kTaskOnlyRate = 921600;
constexpr int kFallbackRate = 19200;
constexpr quint16 kMaxDelayMs = 5;
constexpr int kMaxSilence = 200;
constexpr int kTaskMinSilence = 2;
constexpr int kQSerialMinSilence = 4;
constexpr int kNoteLevel = 0;

const char kChoices[] = QT_TRANSLATE_NOOP("VornLineSettings", "%1 может иметь значения %2");
const char kFlowChoices[] = "'none' 'rts-sts|hard' 'xon-xof|soft'";
const char kTextCall[] = "config(baudRate, dataBits, stopBits, 'parity', 'flowControl')";
const char kNumberCall[] = "config(baudRate, dataBits, stopBits, parity, flowControl)";

// The index of a matching string is the code, and each string lists the characters a name may
// start with, digit included. With the parity table "Even" and "2" both give 2.
int byFirstLetter(const QString& name, const char* const* letters, int count)
{
    const QByteArray bytes = name.toLocal8Bit().toLower();
    if (bytes.isEmpty())
        return -1;
    for (int code = 0; code < count; ++code) {
        // A null slot marks a number that is no code; it must be skipped, as strchr needs a real
        // string.
        if (letters[code] && std::strchr(letters[code], bytes.at(0)))
            return code;
    }
    return -1;
}

} // namespace

VornLineSettings::VornLineSettings(Kind kind, VornLineState& state, QObject* sender, const char* sourceFile,
                                   Hooks hooks)
    : m_kind(kind)
    , m_state(state)
    , m_sender(sender)
    , m_sourceFile(sourceFile)
    , m_hooks(std::move(hooks))
{
}

int VornLineSettings::parityCode(const QString& name)
{
    const char* const letters[] = {"0n", nullptr, "2e", "3o", "4s", "5m"};
    return byFirstLetter(name, letters, int(std::size(letters)));
}

int VornLineSettings::flowControlCode(const QString& name)
{
    const char* const letters[] = {"0n", "1hr", "2sx"};
    return byFirstLetter(name, letters, int(std::size(letters)));
}

QString VornLineSettings::notClosedText()
{
    return tr("нужно сначала закрыть порт");
}

QString VornLineSettings::notCopyableText(const QString& call)
{
    return tr("вызов функции: %1 аргумент не является объектом %2").arg(call, QStringLiteral("Serial, QSerial, SerialTaskWrap"));
}

// Serial and the tasks run on the termios driver: a rate or parity it
// cannot set is refused rather than accepted and run as something else.
bool VornLineSettings::allowsRate(int rate) const
{
    // The extra rate widens the list for tasks only, and it still has to pass the driver check
    // below.
    const bool listed = std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates)
                        || (m_kind == Kind::Task && rate == kTaskOnlyRate);
    return listed && (m_kind == Kind::QSerial || VornSerialPosix::knowsRate(rate));
}

bool VornLineSettings::allowsParity(int code) const
{
    if (code == 0 || code == 2 || code == 3)
        return true;
    return m_kind == Kind::QSerial && (code == 4 || code == 5);
}

QString VornLineSettings::parityChoices() const
{
    if (m_kind == Kind::QSerial)
        return QStringLiteral("'none' 'odd' 'even' 'space' 'mark'");
    return QStringLiteral("'none' 'even' 'odd'");
}

QString VornLineSettings::parityCodes() const
{
    return m_kind == Kind::QSerial ? QStringLiteral("0,2,3,4,5") : QStringLiteral("0,2,3");
}

// Raises its error even when the calling setter was told not to raise, so a caller that gets true
// has nothing left to report.
bool VornLineSettings::refusedWhileOpen()
{
    if (m_kind != Kind::QSerial || !m_hooks.busy())
        return false;
    m_hooks.raise(notClosedText());
    return true;
}

// `field` points into the owner's state. The hook runs after the write, so the owner reads the new
// value, and it also runs when the value is a fallback or equals the old one.
void VornLineSettings::store(qint32* field, int value, bool retime)
{
    *field = value;
    m_hooks.changed(retime);
}

// Has no check for an open port, unlike the setters below. A refused rate still changes the state:
// 12345 stores 19200 and returns false.
bool VornLineSettings::setBaudRate(int rate, bool raise)
{
    const bool ok = allowsRate(rate);
    store(&m_state.baudRate, ok ? rate : kFallbackRate, true);
    if (!ok && raise)
        m_hooks.raise(tr("baudRate может принимать только разрешенные значения"));
    return ok;
}

bool VornLineSettings::setDataBits(int bits, bool raise)
{
    if (refusedWhileOpen())
        return false;
    const bool ok = bits >= 5 && bits <= 8;
    // QSerial leaves its timing to the next open.
    store(&m_state.dataBits, ok ? bits : 8, m_kind != Kind::QSerial);
    if (!ok && raise)
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("dataBits"), QStringLiteral("5,6,7,8")));
    return ok;
}

bool VornLineSettings::setStopBits(int code, bool raise)
{
    if (refusedWhileOpen())
        return false;
    const bool ok = code >= 1 && code <= 3;
    store(&m_state.stopBits, ok ? code : 1, true);
    if (!ok && raise)
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("stopBits"), QStringLiteral("1,2,3")));
    return ok;
}

bool VornLineSettings::setParity(int code, bool raise)
{
    if (refusedWhileOpen())
        return false;
    const bool ok = allowsParity(code);
    store(&m_state.parity, ok ? code : 0, false);
    if (!ok && raise)
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("parity"), parityCodes()));
    return ok;
}

bool VornLineSettings::setParityS(const QString& name, bool raise)
{
    if (refusedWhileOpen())
        return false;
    const int code = parityCode(name);
    // An unknown name arrives as -1, which allowsParity() refuses for every kind, so parity falls
    // back to none.
    const bool ok = allowsParity(code);
    store(&m_state.parity, ok ? code : 0, false);
    if (!ok && raise)
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("parity"), parityChoices()));
    return ok;
}

bool VornLineSettings::setFlowControl(int code, bool raise)
{
    if (refusedWhileOpen())
        return false;
    const bool ok = code >= 0 && code <= 2;
    store(&m_state.flowControl, ok ? code : 0, false);
    // Must follow the store, because it reads the new flow control from the state. A refused code
    // has become 0 by then and leaves the delays alone.
    delaysOffForFlowControl("setFlowControl");
    if (!ok && raise)
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("flowControl"), QStringLiteral("0,1,2")));
    return ok;
}

bool VornLineSettings::setFlowControlS(const QString& name, bool raise)
{
    if (refusedWhileOpen())
        return false;
    const int code = flowControlCode(name);
    const bool ok = code >= 0;
    store(&m_state.flowControl, ok ? code : 0, false);
    delaysOffForFlowControl("setFlowControlS");
    if (!ok && raise)
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("flowControl"), QLatin1String(kFlowChoices)));
    return ok;
}

// The RS-485 transceiver is driven by RTS and DTR, which a flow control
// takes over.
void VornLineSettings::delaysOffForFlowControl(const char* function)
{
    // Leaving early when both delays are already 0 keeps the note and the second change notice for
    // the case where something is really switched off.
    if (m_state.flowControl == 0 || (m_state.rtsDelay == 0 && m_state.dtrDelay == 0))
        return;
    const bool hard = m_state.flowControl == 1;
    // The calling setter's name matters beyond the log's function field: for a task with software
    // flow control it also selects the mode name shown.
    const bool byCode = std::strcmp(function, "setFlowControl") == 0;
    QString name;
    if (m_kind != Kind::Task)
        name = hard ? QStringLiteral("rts-cts|hard") : QStringLiteral("xon-xof|soft");
    else if (hard)
        name = QStringLiteral("rts-sts|hard");
    else
        name = byCode ? QStringLiteral("xof-xon|softn_xof") : QStringLiteral("xon-xof|soft");
    VLOG_FROM(m_sender, m_sourceFile, function,
              tr("стоит %1 управление потоком '%2': управление приемопередатчиком rs485 отключено")
                  .arg(hard ? tr("аппаратное") : tr("программное"), name),
              kNoteLevel);
    m_state.rtsDelay = 0;
    m_state.dtrDelay = 0;
    // The setter's store() has announced the flow control only; this announces the cleared delays.
    m_hooks.changed(false);
}

// `field` must be one of the two delays in the state. A value above the limit leaves it as it was,
// so 6 raises an error and a previous 3 stays.
void VornLineSettings::setDelay(quint16* field, const char* name, quint16 ms)
{
    if (ms > kMaxDelayMs) {
        m_hooks.raise(tr(kChoices).arg(QLatin1String(name), QStringLiteral("0-5 ms")));
        return;
    }
    // Asking for a delay under flow control clears both delays, not just the requested one, and
    // tells the owner before raising. Zero passes, so a delay can be turned off in any mode.
    if (ms != 0 && m_state.flowControl != 0) {
        m_state.rtsDelay = 0;
        m_state.dtrDelay = 0;
        m_hooks.changed(false);
        m_hooks.raise(tr("нельзя использовать %1 если %2").arg(QLatin1String(name), QStringLiteral("flowControl != 'none'")));
        return;
    }
    *field = ms;
    m_hooks.changed(false);
}

void VornLineSettings::setRtsDelay(quint16 ms)
{
    setDelay(&m_state.rtsDelay, "rtsDelay", ms);
}

void VornLineSettings::setDtrDelay(quint16 ms)
{
    setDelay(&m_state.dtrDelay, "dtrDelay", ms);
}

void VornLineSettings::setSilence(int chars)
{
    // An unchanged value returns before the range check and without a change notice, so the timing
    // is not derived again for nothing.
    if (chars == m_state.silence)
        return;
    const int minimum = m_kind == Kind::QSerial ? kQSerialMinSilence : kTaskMinSilence;
    // The lower bound depends on the kind: 3 characters are accepted for a task or Serial but
    // refused for QSerial, whose minimum is 4.
    if (chars < minimum || chars > kMaxSilence) {
        m_hooks.raise(tr(kChoices).arg(QStringLiteral("silence"), QStringLiteral("%1-200 chars").arg(minimum)));
        return;
    }
    store(&m_state.silence, chars, true);
}

// Hands `ok` back unchanged so that the && chains in config() stop at the first refused setting
// and report only that one.
bool VornLineSettings::configStep(bool ok, const char* call, const char* setting, const QString& choices)
{
    if (!ok)
        m_hooks.raise(tr("вызов функции:\n%1\n\t%2 \t может принимать значения %3")
                          .arg(QLatin1String(call), QLatin1String(setting), choices));
    return ok;
}

bool VornLineSettings::configRate(int baudRate, const char* call)
{
    // The setter's own error is switched off because the message below names the whole call; the
    // fallback rate is stored all the same.
    if (setBaudRate(baudRate, false))
        return true;
    m_hooks.raise(tr("вызов функции:\n%1\n\t%2 \t должно соотвествовать правильному значению скорости")
                      .arg(QLatin1String(call), QStringLiteral("baudRate")));
    return false;
}

void VornLineSettings::config(int baudRate, int dataBits, int stopBits, const QString& parity,
                              const QString& flowControl)
{
    // Must come before the rate, since setBaudRate() would change it on an open port.
    if (refusedWhileOpen())
        return;
    if (!configRate(baudRate, kTextCall))
        return;
    // The same names as parityChoices(), but QSerial's are listed in another order here, so the
    // two texts are not interchangeable.
    const QString parities = m_kind == Kind::QSerial ? QStringLiteral("'none' 'even' 'odd' 'space' 'mark'")
                                                     : QStringLiteral("'none' 'even' 'odd'");
    // Settings are applied one by one and not rolled back. With 9 data bits, the new rate stays,
    // data bits become 8, an error is raised, and stop bits, parity and flow control keep their
    // old values.
    configStep(setDataBits(dataBits, false), kTextCall, "dataBits", QStringLiteral("5,6,7,8"))
        && configStep(setStopBits(stopBits, false), kTextCall, "stopBits", QStringLiteral("1,2,3"))
        && configStep(setParityS(parity, false), kTextCall, "parity", parities)
        && configStep(setFlowControlS(flowControl, false), kTextCall, "flowControl", QLatin1String(kFlowChoices));
}

void VornLineSettings::config(int baudRate, int dataBits, int stopBits, int parity, int flowControl)
{
    // Wider than refusedWhileOpen(): an open Serial is refused here too, while a task is never
    // asked whether it is busy.
    if (m_kind != Kind::Task && m_hooks.busy()) {
        m_hooks.raise(notClosedText());
        return;
    }
    if (!configRate(baudRate, kNumberCall))
        return;
    configStep(setDataBits(dataBits, false), kNumberCall, "dataBits", QStringLiteral("5,6,7,8"))
        && configStep(setStopBits(stopBits, false), kNumberCall, "stopBits", QStringLiteral("1,2,3"))
        && configStep(setParity(parity, false), kNumberCall, "parity", parityCodes())
        && configStep(setFlowControl(flowControl, false), kNumberCall, "flowControl", QStringLiteral("0,1,2"));
}

// Each setter raises for itself and a refusal does not stop the rest. Parity 4 from a QSerial,
// copied into a task, raises an error and becomes 0. Silence is not part of the copy.
void VornLineSettings::copyLine(const VornLineState& source)
{
    setBaudRate(source.baudRate, true);
    setDataBits(source.dataBits, true);
    setStopBits(source.stopBits, true);
    setParity(source.parity, true);
    // Has to precede the delays, which are checked against the flow control in force: a leftover
    // mode of this object would make setDelay() refuse the source's delays.
    setFlowControl(source.flowControl, true);
    setRtsDelay(source.rtsDelay);
    setDtrDelay(source.dtrDelay);
}
