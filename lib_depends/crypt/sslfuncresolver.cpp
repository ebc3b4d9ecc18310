/*
 * Loads libcrypto at run time, binds its functions by name, and builds random numbers, SHA-1
 * hashes and IVs on top. A constructor clears the pointers and then runs init, which loads the
 * library, binds the names and sets m_bound last; both steps hold m_bindMutex. Random bytes come
 * from the library through fillRandom, and from the operating system's generator when that fails.
 * get_ssl_resolver hands out one shared instance, which belongs to the application object if there
 * is one.
 */
#include "sslfuncresolver.h"
#include "sslfuncresolver_search.h"
#include "vorntrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cmath>

namespace {

std::atomic<SSLFuncResolver*> g_ssl_ssl_resolver{nullptr};
QMutex g_resolverMutex;

const char unresolvedText[] = "libcrypto: cannot resolve ";

// Without libcrypto the OS secure generator stands in; it never falls back to
// a predictable one.
template <typename T> T systemRandom()
{
    if constexpr (sizeof(T) > sizeof(quint32))
        return T(QRandomGenerator::system()->generate64());
    else
        return T(QRandomGenerator::system()->generate());
}

} // namespace

SSLFuncResolver::SSLFuncResolver(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ssl_resolver"));
    SSLFuncNullptr();
    init();
}

SSLFuncResolver::SSLFuncResolver(const QStringList& candidates, QObject* parent)
    : QObject(parent)
    , m_candidates(candidates)
{
    setObjectName(QStringLiteral("ssl_resolver"));
    SSLFuncNullptr();
    init();
}

SSLFuncResolver::~SSLFuncResolver()
{
    // The module pointer must not outlive the application object that owns us.
    SSLFuncResolver* self = this;
    // Clears the shared pointer only if it is this object, so destroying another resolver leaves
    // it alone. On a mismatch the call overwrites its first argument, hence the local copy.
    g_ssl_ssl_resolver.compare_exchange_strong(self, nullptr);
    if (m_library.isLoaded())
        m_library.unload();
}

// Returns 0 once bound and -1 if no library loads; m_bound then stays false, so a later call tries
// again. Names the library lacks are only traced and leave null pointers.
int SSLFuncResolver::init()
{
    QMutexLocker lock(&m_bindMutex);
    if (m_bound.load(std::memory_order_acquire))
        return 0;
    if (!loadLibrary()) {
        VORN_TRACE << "libcrypto: no load library";
        return -1;
    }
    for (const char* name : bindAll())
        VORN_TRACE << (QByteArray(unresolvedText) + name).constData();
    // Set last: a thread that reads true with acquire also sees the pointers written above.
    m_bound.store(true, std::memory_order_release);
    return 0;
}

bool SSLFuncResolver::SSLFuncNullptr()
{
    QMutexLocker lock(&m_bindMutex);
    if (m_bound.load(std::memory_order_acquire))
        return true;
    clearBindings();
    return false;
}

void SSLFuncResolver::handleErrors()
{
    if (const ErrPrintErrorsFp print = bound(&SSLFuncResolver::m_errPrintErrorsFp))
        print(stderr);
}

QByteArray SSLFuncResolver::myHash(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(data, algorithm);
}

QByteArray SSLFuncResolver::Sha1(const QByteArray& data)
{
    return myHash(data, QCryptographicHash::Sha1);
}

// The result lies in 0 to max - 1; a max of 0 counts as 1, which avoids a division by zero and
// gives 0.
quint16 SSLFuncResolver::random_uint16(quint16 max)
{
    return randomValue<quint16>() % qMax<quint16>(max, 1);
}

quint32 SSLFuncResolver::random_uint32(quint32 max)
{
    return randomValue<quint32>() % qMax<quint32>(max, 1);
}

quint64 SSLFuncResolver::random_uint64(quint64 max)
{
    return randomValue<quint64>() % qMax<quint64>(max, 1);
}

// The shift keeps 53 bits, as many as a double holds exactly, and scaling by 2^-53 gives a value
// from 0 up to but not including 1: a draw of 2^63 becomes 2^52 and then 0.5.
double SSLFuncResolver::random_double()
{
    return std::ldexp(double(randomValue<quint64>() >> 11), -53);
}

QByteArray SSLFuncResolver::genIV(int length)
{
    if (length <= 0)
        return {};
    QByteArray iv(length, '\0');
    if (fillRandom(reinterpret_cast<unsigned char*>(iv.data()), length))
        return iv;
    // With no random bytes from the library, the IV starts from the SHA-1 of a system-generated
    // seed, at most as long as the 20-byte digest.
    QByteArray seed;
    for (int i = 0; i < qMin(length, 20); ++i)
        seed.append(char(systemRandom<quint32>() & 0xFF));
    return genIV(seed, length);
}

// The digest gives at most 20 bytes: a length of 16 depends on the seed alone, while 24 takes all
// 20 and adds 4 random ones. A zero or negative length gives an empty array.
QByteArray SSLFuncResolver::genIV(const QByteArray& seed, int length)
{
    QByteArray iv = Sha1(seed).left(qMax(length, 0));
    while (iv.size() < length)
        iv.append(char(random_uint32(0xFFFFFFFF) & 0xFF));
    return iv;
}

template <typename Fn> void SSLFuncResolver::bindName(Fn& field, const char* name, QList<const char*>& unresolved)
{
    field = reinterpret_cast<Fn>(m_library.resolve(name));
    if (!field)
        unresolved << name;
}

template <typename T> T SSLFuncResolver::randomValue()
{
    T value = 0;
    if (!fillRandom(reinterpret_cast<unsigned char*>(&value), sizeof value)) {
        fputs("Can't get random bytes!\n", stderr);
        value = systemRandom<T>();
    }
    return value;
}

bool SSLFuncResolver::loadLibrary()
{
    // A list given to the constructor replaces the search, even when empty, and rules out the
    // fallback below.
    const QStringList candidates = m_candidates ? *m_candidates : myFindAllLibCrypto();
    for (const QString& path : candidates) {
        m_library.setFileName(path);
        if (m_library.load())
            return true;
    }
    if (m_candidates)
        return false;
    // Host programs make their own directory current at start, so this is the
    // "lib64" folder beside the program directory.
    m_library.setFileName(QDir::current().absolutePath() + QStringLiteral("/../lib64/libcrypto"));
    return m_library.load();
}

QList<const char*> SSLFuncResolver::bindAll()
{
    QList<const char*> unresolved;
    bindName(m_errPrintErrorsFp, "ERR_print_errors_fp", unresolved);
    bindName(m_decryptFinal, "EVP_DecryptFinal_ex", unresolved);
    bindName(m_decryptInit, "EVP_DecryptInit_ex", unresolved);
    bindName(m_decryptUpdate, "EVP_DecryptUpdate", unresolved);
    bindName(m_encryptFinal, "EVP_EncryptFinal_ex", unresolved);
    bindName(m_encryptInit, "EVP_EncryptInit_ex", unresolved);
    bindName(m_encryptUpdate, "EVP_EncryptUpdate", unresolved);
    bindName(m_aes256Cbc, "EVP_aes_256_cbc", unresolved);
    bindName(m_randBytes, "RAND_bytes", unresolved);
    bindName(m_randPseudoBytes, "RAND_pseudo_bytes", unresolved);
    bindName(m_ctxNew, "EVP_CIPHER_CTX_new", unresolved);
    bindName(m_ctxFree, "EVP_CIPHER_CTX_free", unresolved);
    if (m_ctxFree && !m_ctxNew) {
        bindName(m_ctxInit, "EVP_CIPHER_CTX_init", unresolved);
        bindName(m_ctxCleanup, "EVP_CIPHER_CTX_cleanup", unresolved);
    }
    return unresolved;
}

// Covers each pointer bindAll can fill; one added there needs its line here too.
void SSLFuncResolver::clearBindings()
{
    m_errPrintErrorsFp = nullptr;
    m_decryptFinal = nullptr;
    m_decryptInit = nullptr;
    m_decryptUpdate = nullptr;
    m_encryptFinal = nullptr;
    m_encryptInit = nullptr;
    m_encryptUpdate = nullptr;
    m_aes256Cbc = nullptr;
    m_ctxNew = nullptr;
    m_ctxFree = nullptr;
    m_ctxInit = nullptr;
    m_ctxCleanup = nullptr;
    m_randBytes = nullptr;
    m_randPseudoBytes = nullptr;
}

bool SSLFuncResolver::fillRandom(unsigned char* buffer, int length)
{
    if (const RandBytes randBytes = bound(&SSLFuncResolver::m_randBytes); randBytes && randBytes(buffer, length) > 0)
        return true;
    // Second try, for a library whose RAND_bytes is absent or fails. A result of 0 here means
    // bytes that are not cryptographically strong, so it counts as failure too.
    const RandBytes pseudoBytes = bound(&SSLFuncResolver::m_randPseudoBytes);
    return pseudoBytes && pseudoBytes(buffer, length) > 0;
}

SSLFuncResolver* get_ssl_resolver()
{
    if (SSLFuncResolver* resolver = g_ssl_ssl_resolver.load(std::memory_order_acquire))
        return resolver;
    QMutexLocker lock(&g_resolverMutex);
    if (SSLFuncResolver* resolver = g_ssl_ssl_resolver.load(std::memory_order_acquire))
        return resolver;
    QCoreApplication* app = QCoreApplication::instance();
    SSLFuncResolver* resolver = app
        ? app->findChild<SSLFuncResolver*>(QStringLiteral("ssl_resolver"), Qt::FindDirectChildrenOnly)
        : nullptr;
    if (!resolver) {
        resolver = new SSLFuncResolver;
        if (app) {
            // A worker thread may come first; the resolver still belongs to the application.
            resolver->moveToThread(app->thread());
            // Qt refuses to move an object that has a parent and to set a parent in another
            // thread, so the move comes first.
            resolver->setParent(app);
        }
    }
    g_ssl_ssl_resolver.store(resolver, std::memory_order_release);
    return resolver;
}
