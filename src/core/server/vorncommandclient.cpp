/*
 * Sends one command to a running host, or answers one information key in this process, and sets
 * the program's exit code. run() chooses by the presence of a colon; on the host path it connects,
 * sends and starts a timer, and the owner's slots then pass the answer, the close and any error
 * back here. The timer and the close take the code from m_answered: 0 once an answer has arrived,
 * -2 otherwise. Exits are requested from timers, so run() may be called before the event loop
 * starts.
 */
#include "vorncommandclient.h"

#include <QTextStream>
#include <QTimer>

#include "vornchannelaccess.h"
#include "vornchannelcommand.h"
#include "vornenvironment.h"
#include "vornlocalclient.h"
#include "vornlog.h"
#include "vornprocess.h"

#include <cstdio>

namespace {

constexpr int kConnectMs = 1111;
// The host answers within this time or the answer is not waited for.
constexpr int kAnswerWaitMs = 555;
constexpr int kCloseDelayMs = 50;
// As a process exit status on Unix this shows up as 254, since only the low eight bits are kept.
constexpr int kFailure = -2;
constexpr int kTraceThreshold = 5;

struct ErrorName
{
    QLocalSocket::LocalSocketError error;
    const char* name;
};

// Searched by value and not indexed, because the enum's values have gaps and one is negative.
const ErrorName kErrorNames[] = {
    {QLocalSocket::ConnectionRefusedError, "ConnectionRefusedError"},
    {QLocalSocket::PeerClosedError, "PeerClosedError"},
    {QLocalSocket::ServerNotFoundError, "ServerNotFoundError"},
    {QLocalSocket::SocketAccessError, "SocketAccessError"},
    {QLocalSocket::SocketResourceError, "SocketResourceError"},
    {QLocalSocket::SocketTimeoutError, "SocketTimeoutError"},
    {QLocalSocket::DatagramTooLargeError, "DatagramTooLargeError"},
    {QLocalSocket::ConnectionError, "ConnectionError"},
    {QLocalSocket::UnsupportedSocketOperationError, "UnsupportedSocketOperationError"},
    {QLocalSocket::OperationError, "OperationError"},
    {QLocalSocket::UnknownSocketError, "UnknownSocketError"},
};

} // namespace

VornCommandClient::VornCommandClient(QObject* owner, Ask askServer)
    : m_owner(owner), m_askServer(std::move(askServer))
{
}

QString VornCommandClient::errorName(QLocalSocket::LocalSocketError error)
{
    for (const ErrorName& entry : kErrorNames) {
        if (entry.error == error)
            return QLatin1String(entry.name);
    }
    return QStringLiteral("UnknownSocketError");
}

void VornCommandClient::print(const QString& text)
{
    QTextStream out(stdout);
    if (QTextCodec* codec = VornProcess::terminalCodec())
        out.setCodec(codec);
    out << text << '\n';
    out.flush();
}

// Before the event loop runs an exit would be lost: it is posted instead.
void VornCommandClient::exitLater(int code)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

void VornCommandClient::run(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() < 2) {
        answerLocally(value);
        return;
    }
    bool isNumber = false;
    const uint id = parts.at(0).toUInt(&isNumber, 10);
    // The id must fit in 16 bits: "65535:ask" is taken, while "65536:ask", "abc:ask" and ":ask"
    // end with the failure code.
    if (!isNumber || id > 0xFFFF) {
        print(tr("не указано имя соединения"));
        exitLater(kFailure);
        return;
    }
    m_client = new VORNLocalClient(m_owner, nullptr);
    m_client->setObjectName(QStringLiteral("_pipe_c"));
    m_client->setTraceLog(logThreshold() > kTraceThreshold);
    // The signals are connected before connectToServer(), so that an error raised while connecting
    // is not missed.
    QObject::connect(m_client, SIGNAL(readyRead(QVariant)), m_owner, SLOT(pipe_c_in(QVariant)));
    QObject::connect(m_client, SIGNAL(disconnected()), m_owner, SLOT(pipe_c_ds()));
    QObject::connect(m_client, SIGNAL(error2(QLocalSocket::LocalSocketError)), m_owner,
                     SLOT(pipe_c_er(QLocalSocket::LocalSocketError)));
    const QString path = VornChannelAccess::socketPath(VornEnvironment::get(QStringLiteral("USER")), quint16(id), false);
    if (path.isEmpty() || !m_client->connectToServer(path, kConnectMs)) {
        exitLater(kFailure);
        return;
    }
    // Only the first colon separates the id; later ones belong to the command. "7:post:a" goes to
    // id 7 as "post:a". The timer below reads m_answered through this object, which must therefore
    // outlive it.
    m_client->sendValue(parts.mid(1).join(QLatin1Char(':')));
    // No answer in time is a failure: a caller must not take silence for one.
    QTimer::singleShot(kAnswerWaitMs, QCoreApplication::instance(),
                       [this] { QCoreApplication::exit(m_answered ? 0 : kFailure); });
}

void VornCommandClient::answerLocally(const QString& key)
{
    const QVariant answer = m_askServer(key);
    // A refused key is recognised by these opening words. VornCompositeQueries::unknownKeyText()
    // starts with the same ones, so the two texts must change together.
    const QString unknown = QStringLiteral("запрос '%1' не распознан").arg(key);
    QString text = VornChannelCommand::answerText(answer, QString(), QString());
    if (answer.userType() == QMetaType::QString && text.startsWith(unknown)) {
        // The refusal goes to standard error, which leaves standard output empty for a caller that
        // reads the answer from there.
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        exitLater(kFailure);
        return;
    }
    // An empty answer prints nothing but still counts as success.
    if (!text.isEmpty()) {
        if (key == QLatin1String("ask"))
            text = VornChannelCommand::keysByLine(text, true);
        print(text);
    }
    exitLater(0);
}

void VornCommandClient::answerArrived(const QVariant& answer, QObject* sender)
{
    print(answer.toString());
    m_answered = true;
    // The client is the timer's context: if the host closes first and disconnected() deletes the
    // client, the pending close is dropped with it.
    if (sender && sender == m_client.data())
        QTimer::singleShot(kCloseDelayMs, m_client.data(), &VORNLocalClient::closeConnection);
}

void VornCommandClient::disconnected(QObject* sender)
{
    // The null test matters because m_client is null before connecting and after a close, and a
    // missing sender would then match it.
    if (!sender || sender != m_client.data())
        return;
    // Deletion is deferred because the client's own signal may still be running on the stack.
    m_client->deleteLater();
    m_client = nullptr;
    const int code = m_answered ? 0 : kFailure;
    QTimer::singleShot(kCloseDelayMs, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

void VornCommandClient::failed(QLocalSocket::LocalSocketError error)
{
    // The host closes the connection once it has answered.
    if (m_answered && error == QLocalSocket::PeerClosedError)
        return;
    // Any other error means failure, even when an answer has already been printed.
    print(errorName(error));
    exitLater(kFailure);
}
