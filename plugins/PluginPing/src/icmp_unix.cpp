/*
 * Sends one ICMP or ICMPv6 echo request through a raw socket and waits for the matching reply.
 * SendIcmpRequest resolves the address into a ping_context and hands it to ping_sync, which opens
 * the socket, sends and receives. The context carries the socket, the buffers, the time-out and
 * the ident and sequence that mark the reply as ours. The result is the elapsed time in ns, or a
 * negative code from the step that failed. SendIcmpRequest holds one lock throughout, so exchanges
 * started by it run one at a time in the process.
 */
#include "icmp_unix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <unistd.h>

#include "vorntrace.h"

namespace {

// Never destroyed: a queue thread still in an exchange while the process
// exits must find it usable.
QMutex& taskMutex()
{
    // A local static is set up once even when several queue threads make their first call
    // together.
    static QMutex* const mutex = new QMutex;
    return *mutex;
}

QString systemError()
{
    // Reads errno, so it has to be called before any other system call can change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One row of a code table. The closing row has code -1, which no 8-bit code from a packet can
// equal, and a null text.
struct CodeText
{
    int code;
    const char* text;
};

// One row of a type table. Unlike a code table, its closing row has a text of its own, used for
// types not listed.
struct TypeText
{
    int type;
    const char* text;
    // Null when the type's codes are not told apart; ends with code -1.
    const CodeText* codes;
};

// Stands in when a type has a code table but the received code is not in it.
const char kUnknownCode[] = QT_TRANSLATE_NOOP("Plugin_base", "Неизвестный код");

// The numbers have gaps, so rows are searched by code and never indexed; code 6, for one, gets the
// unknown-code text. The closing row must stay last, since it is what ends the search.
const CodeText kUnreachableV4[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Сеть недоступна")},
                                   {1, QT_TRANSLATE_NOOP("Plugin_base", "Хост недоступен")},
                                   {2, QT_TRANSLATE_NOOP("Plugin_base", "Протокол недоступен")},
                                   {3, QT_TRANSLATE_NOOP("Plugin_base", "Порт недоступен")},
                                   {4, QT_TRANSLATE_NOOP("Plugin_base", "Необходима фрагментация")},
                                   {5, QT_TRANSLATE_NOOP("Plugin_base", "Сбой исходного маршрута")},
                                   {9, QT_TRANSLATE_NOOP("Plugin_base", "Сеть административно запрещена")},
                                   {10, QT_TRANSLATE_NOOP("Plugin_base", "Хост административно запрещен")},
                                   {13, QT_TRANSLATE_NOOP("Plugin_base", "Отфильтрованный пакет")},
                                   {-1, nullptr}};
const CodeText kRedirectV4[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Для сети")},
                                {1, QT_TRANSLATE_NOOP("Plugin_base", "Для хоста")},
                                {-1, nullptr}};
const CodeText kTimeExceeded[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Превышен TTL")},
                                  {1, QT_TRANSLATE_NOOP("Plugin_base", "Превышено время повторной сборки фрагмента")},
                                  {-1, nullptr}};
const CodeText kUnreachableV6[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Нет маршрута")},
                                   {1, QT_TRANSLATE_NOOP("Plugin_base", "Административно запрещено")},
                                   {3, QT_TRANSLATE_NOOP("Plugin_base", "Адрес недоступен")},
                                   {4, QT_TRANSLATE_NOOP("Plugin_base", "Порт недоступен")},
                                   {-1, nullptr}};
const CodeText kTimeExceededV6[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Превышен лимит прыжков")},
                                    {1, QT_TRANSLATE_NOOP("Plugin_base", "Превышено время повторной сборки фрагмента")},
                                    {-1, nullptr}};
const CodeText kParameterV6[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Ошибочное поле заголовка")},
                                 {1, QT_TRANSLATE_NOOP("Plugin_base", "Нераспознанный заголовок")},
                                 {2, QT_TRANSLATE_NOOP("Plugin_base", "Нераспознанный параметр IPv6")},
                                 {-1, nullptr}};

const TypeText kTypesV4[] = {{0, QT_TRANSLATE_NOOP("Plugin_base", "Эхо-ответ"), nullptr},
                             {3, QT_TRANSLATE_NOOP("Plugin_base", "Хост недостижим"), kUnreachableV4},
                             {4, QT_TRANSLATE_NOOP("Plugin_base", "Подавление источника"), nullptr},
                             {5, QT_TRANSLATE_NOOP("Plugin_base", "Редирект"), kRedirectV4},
                             {8, QT_TRANSLATE_NOOP("Plugin_base", "Эхо-запрос"), nullptr},
                             {11, QT_TRANSLATE_NOOP("Plugin_base", "Превышено время"), kTimeExceeded},
                             {12, QT_TRANSLATE_NOOP("Plugin_base", "Проблема с параметрами"), nullptr},
                             {-1, QT_TRANSLATE_NOOP("Plugin_base", "Неизвестный тип ICMP"), nullptr}};
// Types 135 and 136 are missing here because describeV6 answers them before this table is
// searched.
const TypeText kTypesV6[] = {{1, QT_TRANSLATE_NOOP("Plugin_base", "Хост назначения недостижим"), kUnreachableV6},
                             {2, QT_TRANSLATE_NOOP("Plugin_base", "Пакет Слишком большой"), nullptr},
                             {3, QT_TRANSLATE_NOOP("Plugin_base", "Время превышено"), kTimeExceededV6},
                             {4, QT_TRANSLATE_NOOP("Plugin_base", "Проблема параметров"), kParameterV6},
                             {128, QT_TRANSLATE_NOOP("Plugin_base", "Эхо-запрос"), nullptr},
                             {129, QT_TRANSLATE_NOOP("Plugin_base", "Эхо-ответ"), nullptr},
                             {133, QT_TRANSLATE_NOOP("Plugin_base", "Запрос маршрутизатора"), nullptr},
                             {134, QT_TRANSLATE_NOOP("Plugin_base", "Объявление маршрутизатора"), nullptr},
                             {137, QT_TRANSLATE_NOOP("Plugin_base", "Редирект ответ"), nullptr},
                             {-1, QT_TRANSLATE_NOOP("Plugin_base", "Неизвестный тип ICMPv6"), nullptr}};
// Neighbour solicitation and advertisement share one text.
const char kNoMacV6[] = QT_TRANSLATE_NOOP("Plugin_base", "MAC Адрес не определен");

QString tr(const char* text)
{
    // The context has to equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing
    // and the source text is shown.
    return QCoreApplication::translate("Plugin_base", text);
}

// Joins the type's text and, when the type has a code table, the code's. In IPv4, type 3 with code
// 1 gives "Хост недостижим: Хост недоступен", type 3 with code 7 ends in "Неизвестный код", and
// type 8 gives its own text whatever the code.
QString describe(const TypeText* types, quint8 type, quint8 code)
{
    const TypeText* entry = types;
    while (entry->type >= 0 && entry->type != type)
        ++entry;
    QString text = tr(entry->text);
    if (!entry->codes)
        return text;
    const CodeText* codeEntry = entry->codes;
    while (codeEntry->code >= 0 && codeEntry->code != code)
        ++codeEntry;
    return text + QStringLiteral(": ") + tr(codeEntry->text ? codeEntry->text : kUnknownCode);
}

QString describeV6(quint8 type, quint8 code)
{
    if (type == 135)
        return tr(kNoMacV6) + QStringLiteral(" NS");
    if (type == 136)
        return tr(kNoMacV6) + QStringLiteral(" NA");
    return describe(kTypesV6, type, code);
}

void closeSocket(ping_context* context)
{
    if (context->sockfd >= 0)
        ::close(context->sockfd);
    // Makes a second call do nothing. ping_sync closes the socket on its way out and
    // SendIcmpRequest closes again; without the reset that could hit a descriptor another thread
    // has just been given.
    context->sockfd = -1;
}

qint64 nowMicroseconds()
{
    timeval now;
    ::gettimeofday(&now, nullptr);
    // Widened before multiplying, so the product is computed in 64 bits; 2 s and 5 us give
    // 2000005.
    return qint64(now.tv_sec) * 1000000 + now.tv_usec;
}

// Used for trace lines only; a failed conversion gives an empty text and does not affect the
// matching.
QString senderText(const sockaddr_storage& from, int family)
{
    char text[INET6_ADDRSTRLEN] = {0};
    const void* address = family == AF_INET
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(from).sin_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr);
    if (!::inet_ntop(family, address, text, sizeof(text)))
        return QString();
    return QString::fromLatin1(text);
}

// The target may be written in any of its text forms ("0:0:0:0:0:0:0:1",
// "FE80::1"): the sender is matched by its address bytes, never by text. A
// link-local sender's scope is the interface it came in on, which the
// target's text need not name.
bool sameAddress(const sockaddr_storage& sender, const sockaddr_storage& target, int family)
{
    if (family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(sender).sin_addr.s_addr
            == reinterpret_cast<const sockaddr_in&>(target).sin_addr.s_addr;
    const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(sender).sin6_addr;
    const in6_addr& b = reinterpret_cast<const sockaddr_in6&>(target).sin6_addr;
    return std::memcmp(&a, &b, sizeof(in6_addr)) == 0;
}

const char* okOrEr(bool ok)
{
    return ok ? "ok" : "er";
}

} // namespace

qint64 SendIcmpRequest(const char* address, quint16 dataSize, quint32 timeoutMs, quint16 sequence, bool debug)
{
    // Held from name resolution to the last close, so a slow target delays the exchanges of all
    // others. That waiting is not part of the measured time, as the clocks start later.
    QMutexLocker lock(&taskMutex());
    const std::unique_ptr<ping_context> context(new (std::nothrow) ping_context());
    if (!context) {
        VORN_TRACE << "malloc failed";
        return -5;
    }
    // Descriptor 0 is a valid one, so only a negative value can mean that no socket is open.
    context->sockfd = -1;
    context->data_size = dataSize;
    context->timeout_ms = int(timeoutMs);
    context->debug = debug;
    context->seq = sequence;
    // The echo header has 16 bits for the ident: process 70000 uses 4464. All pings of this
    // process share it, so the sequence and the sender's address have to tell them apart.
    context->ident = ::getpid() & 0xFFFF;
    // The last byte is left alone, so a text that is too long is cut and still ends in the zero
    // the new context holds there.
    std::strncpy(context->addr_text, address, sizeof(context->addr_text) - 1);

    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // The address itself decides between IPv4 and IPv6; of several results only the first is
    // tried.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_RAW;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(address, nullptr, &hints, &found);
    if (resolved != 0) {
        if (debug)
            VORN_TRACE << "getaddrinfo failed," << ::gai_strerror(resolved);
        return -1;
    }
    // The length test protects the copy into context->addr below.
    if ((found->ai_family != AF_INET && found->ai_family != AF_INET6)
        || found->ai_addrlen > sizeof(context->addr)) {
        if (debug)
            VORN_TRACE << "Unsupported address family";
        ::freeaddrinfo(found);
        return -1;
    }
    context->family = found->ai_family;
    // Copied because the resolver's list is freed right after.
    std::memcpy(&context->addr, found->ai_addr, found->ai_addrlen);
    context->addr_len = found->ai_addrlen;
    ::freeaddrinfo(found);

    const qint64 result = ping_sync(context.get());
    closeSocket(context.get());
    return result;
}

qint64 ping_sync(ping_context* context)
{
    context->sockfd = create_icmp_socket(context);
    // A negative value is not a descriptor but the failure code, -1 or -7, and goes to the caller
    // as it is.
    if (context->sockfd < 0)
        return context->sockfd;
    QElapsedTimer clock;
    // Started after the socket is made and before the send, so the result covers sending and
    // waiting but not the setup.
    clock.start();
    const int sent = send_icmp_request(context);
    if (sent != 0) {
        closeSocket(context);
        return sent;
    }
    quint64 roundTripUs = 0;
    // The round trip worked out from the packet's time stamp serves the trace only; the value
    // returned comes from the local clock, which a change of the system time does not disturb.
    const int received = receive_icmp_reply(context, &roundTripUs);
    if (received != 0) {
        closeSocket(context);
        return received;
    }
    const qint64 nanoseconds = clock.nsecsElapsed();
    if (context->debug)
        VORN_TRACE << QString::number(double(nanoseconds) / 1000000.0, 'f', 3) << "ms";
    closeSocket(context);
    return nanoseconds;
}

namespace {

// Debian's protocol list names ICMPv6 "ipv6-icmp" only, and a system
// without the list still has the protocols: their numbers are fixed.
int icmpProtocol(int family, bool debug)
{
    const char* const names[2][2] = {{"icmp", nullptr}, {"icmp6", "ipv6-icmp"}};
    const int index = family == AF_INET ? 0 : 1;
    // Takes the first name the system knows. IPv4 has one name, and its empty second slot is
    // skipped.
    for (const char* name : names[index]) {
        if (const protoent* protocol = name ? ::getprotobyname(name) : nullptr)
            return protocol->p_proto;
    }
    if (debug)
        VORN_TRACE << names[index][0] << ": unknown protocol";
    return family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
}

} // namespace

int create_icmp_socket(ping_context* context)
{
    if (context->family != AF_INET && context->family != AF_INET6)
        return -7;
    const int protocol = icmpProtocol(context->family, context->debug);
    // A raw socket needs root or CAP_NET_RAW on Linux; without either this fails and the exchange
    // ends with -1.
    const int fd = ::socket(context->family, SOCK_RAW, protocol);
    if (fd < 0) {
        VORN_TRACE << "socket creation failed: " << systemError();
        return -1;
    }
    timeval wait;
    set_timeout(&wait, context->timeout_ms);
    // On failure the descriptor is closed here, because the context does not hold it yet and
    // closeSocket could not reach it.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) != 0) {
        VORN_TRACE << "setsockopt SO_RCVTIMEO failed: " << systemError();
        ::close(fd);
        return -1;
    }
    return fd;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero gives an
// all-zero value, which SO_RCVTIMEO takes as no time-out at all, so callers must rule it out where
// the wait has to end.
void set_timeout(timeval* value, int milliseconds)
{
    value->tv_sec = milliseconds / 1000;
    value->tv_usec = (milliseconds % 1000) * 1000;
}

int send_icmp_request(ping_context* context)
{
    if (!context)
        return -5;
    // Wall-clock time goes into the request as seconds and microseconds, so that a reply can bring
    // it back for the round trip.
    const qint64 now = nowMicroseconds();
    const int length = VornIcmpEcho::buildRequest(context->packet, context->family, quint16(context->ident),
                                                  context->seq, quint16(context->data_size), now / 1000000,
                                                  now % 1000000);
    const ssize_t sent = ::sendto(context->sockfd, context->packet, size_t(length), 0,
                                  reinterpret_cast<const sockaddr*>(&context->addr), context->addr_len);
    // Returns -3 for a request the system did not accept, after which ping_sync does not wait for
    // a reply.
    if (sent <= 0) {
        if (context->debug)
            VORN_TRACE << context->addr_text << "send ER packet_size" << length << ": " << systemError();
        return -3;
    }
    if (context->debug)
        VORN_TRACE << context->addr_text << "send OK packet_size" << length;
    return 0;
}

quint16 calculate_checksum(const uchar* data, int length)
{
    return VornIcmpEcho::checksum(data, length);
}

// Reads until our echo reply comes or the time-out runs out: the request
// looped back to us, other hosts' messages and replies to other pings are
// all delivered to a raw socket and are passed over.
int receive_icmp_reply(ping_context* context, quint64* roundTripUs)
{
    *roundTripUs = 0;
    QElapsedTimer clock;
    clock.start();
    const QString target = QString::fromLatin1(context->addr_text);
    for (;;) {
        // The budget covers the whole wait, not each read. With 1000 ms and a foreign message
        // after 300, the next read may take 700; with a fixed time-out per read, steady foreign
        // traffic could keep the loop going for ever.
        const qint64 left = context->timeout_ms - clock.elapsed();
        timeval wait;
        set_timeout(&wait, int(qMax<qint64>(left, 0)));
        // Nothing left has to end the loop before the option is set, since a zero time-out would
        // make recvfrom block without limit.
        if (left <= 0 || ::setsockopt(context->sockfd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) != 0) {
            if (context->debug)
                VORN_TRACE << context->addr_text << "err" << ETIMEDOUT << std::strerror(ETIMEDOUT);
            return -4;
        }
        sockaddr_storage from;
        socklen_t fromLength = sizeof(from);
        const ssize_t length = ::recvfrom(context->sockfd, context->received, sizeof(context->received), 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A signal broke off the read; the loop goes on with the time that is left.
        if (length < 0 && errno == EINTR)
            continue;
        // An expired SO_RCVTIMEO arrives here as an error too, so a time-out and a real receive
        // error both give -4.
        if (length < 0) {
            if (context->debug)
                VORN_TRACE << context->addr_text << "err" << errno << systemError();
            return -4;
        }
        if (length == 0) {
            if (context->debug)
                VORN_TRACE << context->addr_text << "tout";
            return -6;
        }
        if (context->debug)
            VORN_TRACE << context->addr_text << "recv_len" << length;
        const QString sender = senderText(from, context->family);
        const QString peers = QStringLiteral("[%1<%2]").arg(target, sender);
        const VornIcmpEcho::Reply reply = VornIcmpEcho::readReply(context->received, int(length), context->family,
                                                                 quint16(context->ident), context->seq);
        // Tested first, as a message this short is not worth describing or comparing; it is passed
        // over and the wait goes on.
        if (reply.verdict == VornIcmpEcho::Verdict::TooShort) {
            if (context->debug)
                VORN_TRACE << peers << "differences sizeof";
            continue;
        }
        if (context->debug)
            VORN_TRACE << peers << get_icmp_err(reply.type, reply.code, context->family);
        // A router's report that the target is unreachable comes from another address and stops
        // here, so such a ping runs on to its time-out and ends with -4. With tracing on, the
        // report's text has been written just above.
        if (!sameAddress(from, context->addr, context->family)) {
            if (context->debug)
                VORN_TRACE << peers << "differences src and dest ip";
            continue;
        }
        if (context->debug) {
            // "ok" or "er" shows which of ident and sequence differs; the decision itself rests on
            // the verdict below.
            VORN_TRACE << QStringLiteral("[id  %1 %2 %3]")
                              .arg(QLatin1String(okOrEr(reply.ident == context->ident)))
                              .arg(reply.ident)
                              .arg(context->ident);
            VORN_TRACE << QStringLiteral("[seq %1 %2 %3]")
                              .arg(QLatin1String(okOrEr(reply.sequence == context->seq)))
                              .arg(reply.sequence)
                              .arg(context->seq);
        }
        // Even from the target itself, a message other than an echo reply does not end the wait.
        if (reply.verdict == VornIcmpEcho::Verdict::OtherType) {
            if (context->debug)
                VORN_TRACE << peers << "type" << reply.type;
            continue;
        }
        // An echo reply that is not for this request, such as a late one to an earlier sequence,
        // must not be timed as ours.
        if (reply.verdict == VornIcmpEcho::Verdict::OtherEcho)
            continue;
        // A negative value means the reply gave no usable time stamp; the round trip then stays 0
        // and the exchange still succeeds.
        if (reply.sentMicroseconds >= 0)
            *roundTripUs = quint64(nowMicroseconds() - reply.sentMicroseconds);
        if (context->debug)
            VORN_TRACE << peers << QString::number(double(*roundTripUs) / 1000.0, 'f', 3) << "ms";
        return 0;
    }
}

// Writes a trace line on every call, whatever the context's debug flag, which is why
// receive_icmp_reply calls it only when tracing. The family picks the table, because the same
// number means different things: type 3 is an unreachable host in IPv4 and an exceeded time in
// IPv6.
QString get_icmp_err(quint8 type, quint8 code, int family)
{
    QString text;
    if (family == AF_INET)
        text = describe(kTypesV4, type, code);
    else if (family == AF_INET6)
        text = describeV6(type, code);
    else
        text = tr(QT_TRANSLATE_NOOP("Plugin_base", "Неизвестно"));
    VORN_TRACE << QStringLiteral("ICMP type: %1, code: %2, message: '%3'").arg(type).arg(code).arg(text);
    return text;
}
