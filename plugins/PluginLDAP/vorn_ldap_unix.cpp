/*
 * Runs OpenLDAP's blocking calls for one connection and turns their outcomes into script values.
 * bind(), and search() when no handle is open, go through _bind(), which asks the back-off list,
 * opens a handle, secures the link where a password needs it, binds, and reports the outcome to
 * the list. _bind() and search() each put their deadline into m_callDeadline while the library
 * works, so that the connect callback can reach it. A successful bind leaves m_ld open for later
 * searches; unbind() closes it and clears the stored name and password. Errors go through fail()
 * and outlast the handle.
 */
#include "vorn_ldap_unix.h"

#include <QDateTime>
#include <QScriptEngine>

#include <chrono>
#include <iterator>
#include <ldap.h>
#include <vector>

#include "vornargumentrefusal.h"
#include "vornldapaddress.h"
#include "vornldapbackoff.h"
#include "vornldapdeadline.h"
#include "vornscriptobjects.h"
#include "vornsigpipeguard.h"

namespace {

// The bind methods a script may name; only "negotiate" and "simple" bind
// with a password, as an LDAP simple bind.
const char* const kAuthNames[] = {"digest", "dpa", "msn", "negotiate", "ntlm", "sicily", "simple"};
// These are positions in kAuthNames and must follow its order: 3 is "negotiate", 6 is "simple".
// m_auth holds such a position.
const int kAuthNegotiate = 3;
const int kAuthSimple = 6;
// Attributes beyond these are not asked for.
const int kMaxAttributes = 16;
// The idle period runs this much longer than the operation limit.
const int kIdleExtraMs = 2000;
const int kNoHost = -9;
const int kNoHandle = -2;
const int kMethodRefused = 7;

// Splits the limit into whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000
// us.
timeval limitOf(quint16 msecs)
{
    timeval limit;
    limit.tv_sec = msecs / 1000;
    limit.tv_usec = (msecs % 1000) * 1000;
    return limit;
}

// Durations reach scripts as numbers: a 64-bit integer would arrive as a
// BigInt.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

// The value ends at its first NUL, if it has one. An unset variable gives an empty text, which
// domain() ignores.
QString localEnvironment(const char* name)
{
    const QByteArray value = qgetenv(name);
    const int end = value.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? value : value.left(end));
}

// The clock of the back-off list. Unlike now(), it does not jump when the system time is set, so a
// spell is neither cut short nor stretched.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives -1 when the library cannot name the descriptor.
int descriptorOf(LDAP* handle)
{
    int descriptor = -1;
    return ldap_get_option(handle, LDAP_OPT_DESC, &descriptor) == LDAP_OPT_SUCCESS ? descriptor : -1;
}

// The library opens its socket inside the first call that needs it; the
// call's deadline learns of it here, before any TLS handshake.
int handToDeadline(LDAP*, Sockbuf* link, LDAPURLDesc*, sockaddr*, ldap_conncb* hook)
{
    // lc_arg holds the address of m_callDeadline, not its value: the hook is built once, while the
    // deadline changes with every call and is null between calls.
    VornLdapDeadline* deadline = *static_cast<VornLdapDeadline**>(hook->lc_arg);
    int descriptor = -1;
    if (deadline && ber_sockbuf_ctrl(link, LBER_SB_OPT_GET_FD, &descriptor) == 1)
        deadline->watch(descriptor);
    // Zero lets the library go on with the connection; another value would make it give the
    // connection up.
    return 0;
}

// The hook needs a function for the close of a connection as well. Nothing is kept per connection,
// so there is nothing to undo.
void closeNothing(LDAP*, Sockbuf*, ldap_conncb*)
{
}

// Sets the call under way as the one the connect callback serves, for the
// scope of the call.
class WatchedCall
{
public:
    // Holds the slot by reference so that the destructor clears the same pointer. Declare it after
    // the deadline it serves: it is then destroyed first, and the slot never points to a dead
    // deadline.
    WatchedCall(VornLdapDeadline*& slot, VornLdapDeadline& deadline)
        : m_slot(slot)
    {
        m_slot = &deadline;
    }
    ~WatchedCall() { m_slot = nullptr; }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    VornLdapDeadline*& m_slot;
};

} // namespace

// Only the address of m_callDeadline goes into the hook, since that member is initialised after
// it. LOCALDOMAIN is read only if USERDNSDOMAIN gave no domain.
VornLdap::VornLdap(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_connectHook(new ldap_conncb{handToDeadline, closeNothing, &m_callDeadline})
{
    connect_msg(this);
    domain(localEnvironment("USERDNSDOMAIN"));
    if (m_domain.isEmpty())
        domain(localEnvironment("LOCALDOMAIN"));
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &VornLdap::unbind);
}

VornLdap::~VornLdap()
{
    // Must run here, while m_connectHook still exists: closing the handle may call the hook's
    // close function.
    unbind();
    m_user.clear();
    m_pass.clear();
}

// An empty text only reads the domain. Any other also replaces the search base, so an ldap_dn of
// one's own has to be set after the domain, not before.
QString VornLdap::domain(const QString& text)
{
    if (!text.isEmpty()) {
        m_domain = text.toUpper();
        m_baseDn = VornLdapAddress::baseDn(m_domain);
    }
    return m_domain;
}

// "dc1:636" sets host and port, while "dc1" sets the host and leaves the port as it was. A text
// without a host part changes neither.
QString VornLdap::ldap_host(const QString& text)
{
    const VornLdapAddress::Host parsed = VornLdapAddress::parseHost(text);
    if (parsed.host.isEmpty())
        return m_host;
    m_host = parsed.host;
    if (parsed.port > 0)
        m_port = quint16(parsed.port);
    return m_host;
}

void VornLdap::setLdapPort(quint16 port)
{
    if (port != 0)
        m_port = port;
}

// Case and outer spaces do not count: " Simple " selects position 6. An unknown name leaves the
// method as it was, reports the refusal and returns false.
bool VornLdap::ldap_auth(const QString& name)
{
    const QString wanted = name.trimmed().toLower();
    for (int i = 0; i < int(std::size(kAuthNames)); ++i) {
        if (wanted == QLatin1String(kAuthNames[i])) {
            m_auth = i;
            return true;
        }
    }
    VornArgumentRefusal(engine()).outOfRange(
        tr("%1 может иметь значения %2")
            .arg(QStringLiteral("ldap_auth"),
                 QStringLiteral("'digest' 'dpa' 'msn' 'Negotiate' 'ntlm' 'sicily' 'simple'")));
    return false;
}

QString VornLdap::ldapAuthName() const
{
    return QLatin1String(kAuthNames[m_auth]);
}

// Zero is ignored, 2 selects LDAPv2, and every other number becomes 3.
void VornLdap::setLdapVer(quint16 version)
{
    if (version == 0)
        return;
    m_version = version == LDAP_VERSION2 ? LDAP_VERSION2 : LDAP_VERSION3;
}

void VornLdap::setLdapDn(const QString& dn)
{
    if (!dn.isEmpty())
        m_baseDn = dn;
}

void VornLdap::setLdapFilter(const QString& filter)
{
    if (!filter.isEmpty())
        m_filter = filter;
}

// Longer limits are held at the largest the 16-bit field takes, not
// folded into a shorter one.
void VornLdap::setTimeout(int msecs)
{
    // Zero and negative values leave the limit as it was; 70000 becomes 65535.
    if (msecs > 0)
        m_timeout = quint16(qMin(msecs, 0xFFFF));
}

// Joins the library's text for the code with the server's diagnostic, if there is one. The
// diagnostic lives in the handle, so this has to run before unbind(); a null handle gives the
// code's text alone.
QString VornLdap::ldap_last_error(ldap* handle, int code)
{
    QString text = QString::fromLocal8Bit(ldap_err2string(code));
    char* diagnostic = nullptr;
    if (handle && ldap_get_option(handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
        if (*diagnostic)
            text += QStringLiteral(": ") + QString::fromUtf8(diagnostic);
        // The option hands out an allocated copy, which is the caller's to free even when it is
        // empty.
        ldap_memfree(diagnostic);
    }
    return text;
}

QVariantMap VornLdap::errorRecord(const QString& text)
{
    return {{QStringLiteral("err"), true}, {QStringLiteral("errStr"), text}};
}

void VornLdap::fail(int code, const QString& text)
{
    m_lastErr = code;
    m_lastError = text;
}

// ldap_initialize() does not connect yet, so the options set here are in force when the first real
// call opens the socket. If an option fails, the handle stays in m_ld and _bind() closes it
// through unbind().
int VornLdap::openHandle(const QString& uri)
{
    const int rc = ldap_initialize(&m_ld, uri.toUtf8().constData());
    if (rc != LDAP_SUCCESS)
        return rc;
    if (!m_ld)
        return kNoHandle;
    const int version = m_version;
    if (ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS)
        return LDAP_OPT_ERROR;
    // With referrals off the library does not go on to other servers by itself. The callback is
    // set on this handle, so a reopened handle needs it again.
    if (ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS
        || ldap_set_option(m_ld, LDAP_OPT_CONNECT_CB, m_connectHook.get()) != LDAP_OPT_SUCCESS)
        return LDAP_OPT_ERROR;
    if (m_timeout == 0)
        return LDAP_SUCCESS;
    // These limits hold for the single connect and the single wait for a result. The deadline of
    // the caller bounds their sum.
    const timeval limit = limitOf(m_timeout);
    if (ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &limit) != LDAP_OPT_SUCCESS
        || ldap_set_option(m_ld, LDAP_OPT_TIMEOUT, &limit) != LDAP_OPT_SUCCESS)
        return LDAP_OPT_ERROR;
    return LDAP_SUCCESS;
}

// StartTLS first; a server that refuses it gets the password in plain only
// when that is allowed, over a fresh link (a failed StartTLS may have left
// the old one in no usable state).
int VornLdap::secureForPassword(const QString& uri)
{
    if (m_passwordLink == PasswordLink::AsConfigured || uri.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive))
        return LDAP_SUCCESS;
    const int rc = ldap_start_tls_s(m_ld, nullptr, nullptr);
    if (rc == LDAP_SUCCESS)
        return rc;
    // A server that did not answer is not asked again in plain.
    const bool answered = !VornLdapBackoff::isNoAnswer(rc, true) && !(m_callDeadline && m_callDeadline->expired());
    // The host is looked up only if the link rule itself does not allow plain.
    const bool plainAllowed = m_passwordLink == PasswordLink::TlsOrPlain || VornLdapAddress::isLoopback(m_host);
    if (!answered || !plainAllowed)
        return rc;
    // m_ld is nulled before the new handle is opened, so that a failure in openHandle() cannot
    // leave unbind() a pointer that was already freed.
    ldap_unbind_ext_s(m_ld, nullptr, nullptr);
    m_ld = nullptr;
    return openHandle(uri);
}

QByteArray VornLdap::bindName() const
{
    QString name = m_user.text().trimmed();
    const bool qualified = name.contains(QLatin1Char('@')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('='));
    if (!name.isEmpty() && !qualified && !m_domain.isEmpty())
        name += QLatin1Char('@') + m_domain;
    return name.toUtf8();
}

QString VornLdap::serverUri() const
{
    return VornLdapAddress::uri(m_host.trimmed(), m_port);
}

int VornLdap::backoffRemainingMs() const
{
    return int(VornLdapBackoff::shared().verdict(serverUri(), monotonicMs()).remainingMs);
}

// When the call is refused, the error of the last real try becomes this object's last error, so
// the caller can report it as if it had tried.
bool VornLdap::refusedForNoAnswer(const QString& uri)
{
    const VornLdapBackoff::Verdict verdict = VornLdapBackoff::shared().verdict(uri, monotonicMs());
    if (verdict.refused)
        fail(verdict.failure.code, verdict.failure.text);
    return verdict.refused;
}

// A result code from the server ends a spell; the client's own codes (a
// broken link, bad parameters) say nothing of the directory.
void VornLdap::noteOutcome(const QString& uri, int code, bool opening)
{
    // Call this after fail(), because m_lastError is stored as the text later refused calls will
    // get. A rejected password (code 49) still counts as an answer.
    VornLdapBackoff& backoff = VornLdapBackoff::shared();
    if (!VornLdapBackoff::isNoAnswer(code, opening)) {
        if (code >= 0)
            backoff.answered(uri);
        return;
    }
    if (backoff.noAnswer(uri, {code, m_lastError}, monotonicMs()))
        PLUGIN_MSG(tr("сервер LDAP %1 не ответил: %2; в течение %3 мс вызовы к нему сразу получают эту ошибку")
                       .arg(uri, m_lastError)
                       .arg(backoff.intervalMs()),
                   LogError);
}

// An empty name with an empty password is an anonymous simple bind.
int VornLdap::bindOnHandle(bool anonymous)
{
    QByteArray name = anonymous ? QByteArray() : bindName();
    QByteArray password = anonymous ? QByteArray() : m_pass.utf8();
    berval credentials;
    credentials.bv_val = password.data();
    credentials.bv_len = ber_len_t(password.size());
    const int rc = ldap_sasl_bind_s(m_ld, name.isEmpty() ? nullptr : name.constData(), LDAP_SASL_SIMPLE, &credentials,
                                    nullptr, nullptr, nullptr);
    // Both local copies of the credentials are erased whatever the bind returned.
    VornSecretString::erase(password);
    VornSecretString::erase(name);
    return rc;
}

// Needs m_ld to be null, because openHandle() overwrites it; bind() and search() both see to that.
// Returns LDAP_SUCCESS with the handle open, or an error code with no handle left.
int VornLdap::_bind()
{
    fail(0, QString());
    const QString host = m_host.trimmed();
    if (host.isEmpty()) {
        fail(kNoHost, tr("LDAP host не задан"));
        return kNoHost;
    }
    const QString uri = serverUri();
    // Asked before any socket is opened, so a refused call costs no waiting. unbind() leaves
    // m_lastErr alone, so it can still be returned afterwards.
    if (refusedForNoAnswer(uri)) {
        unbind();
        return m_lastErr;
    }
    // One deadline spans connect, StartTLS, a possible second link and the bind, so together they
    // get m_timeout and not m_timeout each.
    VornLdapDeadline deadline(m_timeout);
    const WatchedCall watched(m_callDeadline, deadline);
    int rc = openHandle(uri);
    const bool anonymous = m_user.isEmpty() || m_pass.isEmpty();
    // The method matters only when a password is sent; an anonymous bind goes ahead with any of
    // them.
    if (rc == LDAP_SUCCESS && !anonymous && m_auth != kAuthNegotiate && m_auth != kAuthSimple) {
        fail(kMethodRefused, tr("Метод %1 через OpenLDAP с паролем не поддерживается").arg(ldapAuthName()));
        unbind();
        return kMethodRefused;
    }
    if (rc == LDAP_SUCCESS && !anonymous)
        rc = secureForPassword(uri);
    bool bindFailed = false;
    if (rc == LDAP_SUCCESS) {
        rc = bindOnHandle(anonymous);
        bindFailed = rc != LDAP_SUCCESS;
    }
    // Shutting the socket makes the library report some other failure, such as a lost server. The
    // code is replaced so that the back-off list sees a time-out.
    if (deadline.expired())
        rc = LDAP_TIMEOUT;
    // The text is taken while the handle is open. After a time-out the handle's diagnostic would
    // tell of the shut socket, so it is left out.
    if (rc != LDAP_SUCCESS)
        fail(rc, ldap_last_error(deadline.expired() ? nullptr : m_ld, rc));
    noteOutcome(uri, rc, true);
    if (rc == LDAP_SUCCESS) {
        // The properties may name another server while this link is open, so search() judges the
        // link by the URI it was made to.
        m_linkUri = uri;
        return rc;
    }
    // Only a failure of the bind step itself is traced here, not one of opening or securing the
    // link.
    if (bindFailed && traceLog())
        PLUGIN_MSG(QStringLiteral("ldap bind error: %1").arg(m_lastError), LogFailure);
    unbind();
    return rc;
}

// Returns true when bound, false when the credentials are wrong, and a record with err and errStr
// for any other failure.
QVariant VornLdap::bind(const QString& user, const QString& pass, const QString& host)
{
    const VornSigpipeGuard guard;
    // Closing also clears the stored name and password, so it has to come before the new ones are
    // set.
    if (m_ld)
        unbind();
    if (!user.isEmpty())
        m_user.set(user);
    if (!pass.isEmpty())
        m_pass.set(pass);
    if (!host.isEmpty())
        ldap_host(host);
    // A name without its password would bind anonymously, and a login
    // check would take that for the user's.
    if (!m_user.isEmpty() && m_pass.isEmpty()) {
        fail(LDAP_INVALID_CREDENTIALS, QString::fromLocal8Bit(ldap_err2string(LDAP_INVALID_CREDENTIALS)));
        unbind();
        return false;
    }
    const int rc = _bind();
    if (rc == LDAP_SUCCESS) {
        restartIdleTimer();
        return true;
    }
    if (rc == LDAP_INVALID_CREDENTIALS)
        return false;
    return errorRecord(m_lastError);
}

// Also works with no handle open: the timer is stopped and the credentials are cleared all the
// same. A later search() then binds anonymously unless they are set again.
void VornLdap::unbind()
{
    const VornSigpipeGuard guard;
    m_idle.stop();
    if (m_ld) {
        ldap_unbind_ext_s(m_ld, nullptr, nullptr);
        m_ld = nullptr;
    }
    m_pass.clear();
    m_user.clear();
}

// Starting a running timer begins its period anew. With the default limit this is 1000 + 2000 =
// 3000 ms after the last successful call.
void VornLdap::restartIdleTimer()
{
    m_idle.start(int(m_timeout) + kIdleExtraMs);
}

// Binds first if no handle is open. The result holds the entries under "0", "1" and so on, beside
// auth, length and the ms_ timings; a failure adds err and errStr. When the bind fails, auth
// appears only for wrong credentials, as false.
QVariant VornLdap::search(const QStringList& attr, const QString& filter)
{
    const VornSigpipeGuard guard;
    const double begin = now();
    if (!m_ld) {
        const int rc = _bind();
        if (rc != LDAP_SUCCESS) {
            // No handle is left, so the library's text for the code alone.
            fail(rc, QString::fromLocal8Bit(ldap_err2string(rc)));
            QVariantMap record = errorRecord(m_lastError);
            if (rc == LDAP_INVALID_CREDENTIALS)
                record.insert(QStringLiteral("auth"), false);
            return record;
        }
    } else if (refusedForNoAnswer(m_linkUri)) {
        // The list is shared, so another object may have found this server silent. The open link
        // is then given up without trying it.
        unbind();
        return errorRecord(m_lastError);
    }
    QVariantMap result{{QStringLiteral("auth"), true}, {QStringLiteral("ms_bind"), now() - begin}};

    // names owns the bytes that attributes points into, so it must stay unchanged until the search
    // returns. Of 20 requested attributes the first 16 are sent.
    std::vector<QByteArray> names;
    for (const QString& name : attr.mid(0, kMaxAttributes))
        names.push_back(name.toUtf8());
    std::vector<char*> attributes;
    for (QByteArray& name : names)
        attributes.push_back(name.data());
    // The library reads the array up to this null.
    attributes.push_back(nullptr);
    // The argument goes before the ldap_filter property, and without either every object matches.
    const QString wanted = !filter.isEmpty() ? filter : !m_filter.isEmpty() ? m_filter : QStringLiteral("(objectClass=*)");
    timeval limit = limitOf(m_timeout);

    LDAPMessage* message = nullptr;
    const double searchBegin = now();
    VornLdapDeadline deadline(m_timeout);
    int rc = LDAP_SUCCESS;
    {
        // The inner block empties the slot as soon as the call returns, while the deadline itself
        // lives on to be asked whether it expired.
        const WatchedCall watched(m_callDeadline, deadline);
        // The connect callback reports new sockets only, so the one that is already open has to be
        // handed over here.
        deadline.watch(descriptorOf(m_ld));
        rc = ldap_search_ext_s(m_ld, m_baseDn.toUtf8().constData(), LDAP_SCOPE_SUBTREE, wanted.toUtf8().constData(),
                               names.empty() ? nullptr : attributes.data(), 0, nullptr, nullptr,
                               m_timeout == 0 ? nullptr : &limit, LDAP_NO_LIMIT, &message);
    }
    result.insert(QStringLiteral("ms_search"), now() - searchBegin);
    if (deadline.expired())
        rc = LDAP_TIMEOUT;
    const int count = rc == LDAP_SUCCESS ? ldap_count_entries(m_ld, message) : 0;
    if (rc == LDAP_SUCCESS && count < 0)
        rc = kNoHandle;
    if (rc != LDAP_SUCCESS)
        fail(rc, ldap_last_error(deadline.expired() ? nullptr : m_ld, rc));
    // On an open link only a time-out starts a spell; a lost connection does not.
    noteOutcome(m_linkUri, rc, false);
    if (rc != LDAP_SUCCESS) {
        result.insert(errorRecord(m_lastError));
        if (traceLog())
            PLUGIN_MSG(QStringLiteral("ldap_search_ext_s error: %1").arg(m_lastError), LogFailure);
        // A failed search can still hand back a message, and it is the caller's to free.
        if (message)
            ldap_msgfree(message);
        unbind();
        return result;
    }
    const double readBegin = now();
    result.insert(QStringLiteral("length"), count);
    result.insert(readEntries(message));
    result.insert(QStringLiteral("ms_result"), now() - readBegin);
    ldap_msgfree(message);
    // The handle is closed only now because readEntries() still needed it.
    if (count == 0)
        unbind();
    else
        restartIdleTimer();
    return result;
}

// Numbers the entries from "0" in the order the server sent them. Attribute names become lower
// case; one value is stored as a string, several as a list, and an attribute without values is
// left out.
QVariantMap VornLdap::readEntries(void* message)
{
    QVariantMap entries;
    int index = 0;
    for (LDAPMessage* entry = ldap_first_entry(m_ld, static_cast<LDAPMessage*>(message)); entry;
         entry = ldap_next_entry(m_ld, entry)) {
        QVariantMap record;
        BerElement* iterator = nullptr;
        for (char* name = ldap_first_attribute(m_ld, entry, &iterator); name;
             name = ldap_next_attribute(m_ld, entry, iterator)) {
            berval** values = ldap_get_values_len(m_ld, entry, name);
            QStringList texts;
            // The array ends with a null pointer and may itself be null. The length comes from
            // bv_len, as values need not end with NUL.
            for (int i = 0; values && values[i]; ++i)
                texts << QString::fromUtf8(values[i]->bv_val, int(values[i]->bv_len));
            if (texts.size() == 1)
                record.insert(QString::fromUtf8(name).toLower(), texts.first());
            else if (!texts.isEmpty())
                record.insert(QString::fromUtf8(name).toLower(), texts);
            ldap_value_free_len(values);
            ldap_memfree(name);
        }
        // The 0 frees the iterator but not its buffer, which belongs to the message.
        if (iterator)
            ber_free(iterator, 0);
        entries.insert(QString::number(index++), record);
    }
    return entries;
}

void VornLdapWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("Ldap"), ctor);
}

QScriptValue VornLdapWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VornLdap>(context, engine);
}
