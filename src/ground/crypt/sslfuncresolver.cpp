/*
 * Loads libcrypto at run time, binds its functions by name to member pointers, and runs
 * AES-256-CBC and random number requests through them. init() finds a library and fills the
 * pointers under m_bindMutex, then publishes them through m_bound; the cipher and random code
 * reads them through bound(), which calls init() again while nothing is bound. Encryption and
 * decryption share runCipher() and differ only in the three pointers they hand it. Random values
 * fall back to Qt's system generator when libcrypto gives none, while ciphers simply fail.
 * get_ssl_resolver() hands out the shared instance kept in g_ssl_ssl_resolver.
 */
#include "sslfuncresolver.h"
#include "sslfuncresolver_search.h"
#include "vorntrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cmath>
#include <cstddef>

namespace {

// Read without the mutex on the fast path of get_ssl_resolver(); g_resolverMutex serialises only
// the creation.
std::atomic<SSLFuncResolver*> g_ssl_ssl_resolver{nullptr};
QMutex g_resolverMutex;

const char unresolvedText[] = "libcrypto: cannot resolve ";

// Without libcrypto the OS secure generator stands in; it never falls back to
// a predictable one.
template <typename T> T systemRandom()
{
    // generate() yields 32 bits, so a 64-bit type needs generate64(); narrower types keep the low
    // bits.
    if constexpr (sizeof(T) > sizeof(quint32))
        return T(QRandomGenerator::system()->generate64());
    else
        return T(QRandomGenerator::system()->generate());
}

} // namespace

SSLFuncResolver::SSLFuncResolver(QObject* parent)
    : QObject(parent)
{
    // get_ssl_resolver() looks for this name among the application's children, so the two must
    // stay the same.
    setObjectName(QStringLiteral("ssl_resolver"));
    SSLFuncNullptr();
    // The result is dropped: a resolver that found no library is still usable, and bound()
    // searches again at the next use.
    init();
}

// An empty list is not the same as no list: m_candidates then holds a value, so loadLibrary()
// tries nothing and fails instead of searching.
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
    // The exchange clears the shared pointer only if it points to this object, so destroying a
    // separately built resolver leaves the shared one in place.
    g_ssl_ssl_resolver.compare_exchange_strong(self, nullptr);
    if (m_library.isLoaded())
        m_library.unload();
}

// Returns 0 once a library is bound and -1 when none could be loaded. Names that do not resolve
// are only traced and the resolver still counts as bound, so users of a pointer must test it for
// null.
int SSLFuncResolver::init()
{
    QMutexLocker lock(&m_bindMutex);
    // Tested again under the lock: several threads can see m_bound false in bound() and queue
    // here, and the later ones must not bind a second time.
    if (m_bound.load(std::memory_order_acquire))
        return 0;
    if (!loadLibrary()) {
        VORN_TRACE << "libcrypto: no load library";
        return -1;
    }
    for (const char* name : bindAll())
        VORN_TRACE << (QByteArray(unresolvedText) + name).constData();
    // Must come last. The release store pairs with the acquire load in bound(), so a thread that
    // sees true also sees the filled pointers.
    m_bound.store(true, std::memory_order_release);
    return 0;
}

// Tells whether the resolver is bound. Bound pointers are left alone, because other threads read
// them without the lock; only an unbound resolver is cleared.
bool SSLFuncResolver::SSLFuncNullptr()
{
    QMutexLocker lock(&m_bindMutex);
    if (m_bound.load(std::memory_order_acquire))
        return true;
    clearBindings();
    return false;
}

// Prints libcrypto's queued errors to the standard error stream; without the binding it prints
// nothing.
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

// The result lies in 0 to max - 1. A max of 0 is raised to 1 to avoid dividing by zero, so 0 and 1
// both give 0; a raw 65535 with max 10 gives 5. The wider variants follow the same rule.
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

double SSLFuncResolver::random_double()
{
    // The shift leaves 53 bits, which a double holds exactly, and ldexp divides by 2^53. The
    // largest result is (2^53 - 1) / 2^53, still below 1.
    return std::ldexp(double(randomValue<quint64>() >> 11), -53);
}

QByteArray SSLFuncResolver::genIV(int length)
{
    if (length <= 0)
        return {};
    QByteArray iv(length, '\0');
    if (fillRandom(reinterpret_cast<unsigned char*>(iv.data()), length))
        return iv;
    // Without libcrypto's bytes, a seed of up to 20 bytes from the system generator is hashed into
    // the result by the seeded overload; length 16 takes 16 seed bytes.
    QByteArray seed;
    for (int i = 0; i < qMin(length, 20); ++i)
        seed.append(char(systemRandom<quint32>() & 0xFF));
    return genIV(seed, length);
}

// The first 20 bytes at most are the SHA-1 of the seed and depend on nothing else; random bytes
// fill the rest. Length 16 cuts the digest, length 40 adds 20 random bytes, and a negative length
// gives an empty array.
QByteArray SSLFuncResolver::genIV(const QByteArray& seed, int length)
{
    QByteArray iv = Sha1(seed).left(qMax(length, 0));
    while (iv.size() < length)
        iv.append(char(random_uint32(0xFFFFFFFF) & 0xFF));
    return iv;
}

// A missing symbol leaves the field null. The list keeps the bare pointer, so name must outlive
// it, as a string literal does.
template <typename Fn> void SSLFuncResolver::bindName(Fn& field, const char* name, QList<const char*>& unresolved)
{
    field = reinterpret_cast<Fn>(m_library.resolve(name));
    if (!field)
        unresolved << name;
}

template <typename T> T SSLFuncResolver::randomValue()
{
    T value = 0;
    // The bytes are written straight over value; if that fails, the fallback replaces it whole, so
    // no partly filled number is returned.
    if (!fillRandom(reinterpret_cast<unsigned char*>(&value), sizeof value)) {
        fputs("Can't get random bytes!\n", stderr);
        value = systemRandom<T>();
    }
    return value;
}

// The first file that loads wins. One that merely matches the name but is no library fails to
// load, and the loop goes on to the next.
bool SSLFuncResolver::loadLibrary()
{
    const QStringList candidates = m_candidates ? *m_candidates : myFindAllLibCrypto();
    for (const QString& path : candidates) {
        m_library.setFileName(path);
        if (m_library.load())
            return true;
    }
    // A list given by the caller is final; only the automatic search goes on to the fallback path.
    if (m_candidates)
        return false;
    // Host programs make their own directory current at start, so this is the
    // "lib64" folder beside the program directory.
    m_library.setFileName(QDir::current().absolutePath() + QStringLiteral("/../lib64/libcrypto"));
    return m_library.load();
}

// A name that is missing does not stop the lookup of those after it, so init() can trace them
// together. Runs with m_bindMutex held, like loadLibrary() and clearBindings().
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

// Tries RAND_bytes, then RAND_pseudo_bytes. Only a positive result counts, which also rejects the
// 0 that RAND_pseudo_bytes gives for bytes that are not cryptographically strong. On an unbound
// resolver each bound() call repeats the library search.
bool SSLFuncResolver::fillRandom(unsigned char* buffer, int length)
{
    if (const RandBytes randBytes = bound(&SSLFuncResolver::m_randBytes); randBytes && randBytes(buffer, length) > 0)
        return true;
    const RandBytes pseudoBytes = bound(&SSLFuncResolver::m_randPseudoBytes);
    return pseudoBytes && pseudoBytes(buffer, length) > 0;
}

SSLFuncResolver* get_ssl_resolver()
{
    if (SSLFuncResolver* resolver = g_ssl_ssl_resolver.load(std::memory_order_acquire))
        return resolver;
    QMutexLocker lock(&g_resolverMutex);
    // Another thread may have stored a resolver while this one waited for the mutex.
    if (SSLFuncResolver* resolver = g_ssl_ssl_resolver.load(std::memory_order_acquire))
        return resolver;
    QCoreApplication* app = QCoreApplication::instance();
    // A resolver that is already a direct child of the application is reused before a new one is
    // made. With no application object the new resolver stays without a parent.
    SSLFuncResolver* resolver = app
        ? app->findChild<SSLFuncResolver*>(QStringLiteral("ssl_resolver"), Qt::FindDirectChildrenOnly)
        : nullptr;
    if (!resolver) {
        resolver = new SSLFuncResolver;
        if (app) {
            // A worker thread may come first; the resolver still belongs to the application.
            resolver->moveToThread(app->thread());
            // Must follow moveToThread(): Qt refuses a parent that lives in another thread, and
            // refuses to move an object that already has a parent.
            resolver->setParent(app);
        }
    }
    g_ssl_ssl_resolver.store(resolver, std::memory_order_release);
    return resolver;
}

namespace {

// The AES block size in bytes, which is also the length of a CBC IV.
constexpr int blockSize = 16;
// Fills the 20 bytes of a SHA-1 digest up to the 32 bytes of an AES-256 key.
constexpr int keyTailSize = 12;

const uchar* bytes(const QByteArray& data)
{
    return reinterpret_cast<const uchar*>(data.constData());
}

// Non-const data() detaches a shared array first, so what libcrypto writes reaches this array
// alone.
uchar* bytes(QByteArray& data)
{
    return reinterpret_cast<uchar*>(data.data());
}

} // namespace

int SSLFuncResolver::encrypt(const unsigned char* in, int inLength, const unsigned char* key,
                             const unsigned char* iv, unsigned char* out, bool* ok)
{
    // Holds pointers to members, not function addresses, so one static table serves every resolver
    // and each address is read through bound() at the time of use.
    static const CipherDirection direction{&SSLFuncResolver::m_encryptInit, &SSLFuncResolver::m_encryptUpdate,
                                           &SSLFuncResolver::m_encryptFinal};
    return runCipher(direction, in, inLength, key, iv, out, ok);
}

int SSLFuncResolver::decrypt(const unsigned char* in, int inLength, const unsigned char* key,
                             const unsigned char* iv, unsigned char* out, bool* ok)
{
    static const CipherDirection direction{&SSLFuncResolver::m_decryptInit, &SSLFuncResolver::m_decryptUpdate,
                                           &SSLFuncResolver::m_decryptFinal};
    return runCipher(direction, in, inLength, key, iv, out, ok);
}

// Returns the ciphertext followed by its 16-byte IV, or an invalid QVariant on failure. 20 bytes
// of data give 32 bytes of ciphertext and 48 bytes in all.
QVariant SSLFuncResolver::encrypt(const QByteArray& data, const QByteArray& password)
{
    const QByteArray iv = genIV(blockSize);
    const QByteArray key = makeKey(password);
    const int length = data.size();
    // CBC padding adds 1 to 16 bytes, a whole block when the data already fills its last one: 20
    // bytes need 32, 16 bytes need 32, and empty data needs 16.
    QByteArray block(length + blockSize - length % blockSize, '\0');
    bool ok = false;
    const int written = encrypt(bytes(data), length, bytes(key), bytes(iv), bytes(block), &ok);
    // A block without its ciphertext would pass for a stored secret.
    if (!ok)
        return {};
    block.truncate(written);
    return block + iv;
}

QVariant SSLFuncResolver::decrypt(const QByteArray& ciphertext, const QByteArray& password, const QByteArray& iv)
{
    // Padding makes even empty data one full block, so shorter or uneven ciphertext cannot be
    // valid. An IV of several blocks passes, but the cipher reads only its first 16 bytes.
    if (ciphertext.size() < blockSize || ciphertext.size() % blockSize != 0
        || iv.size() < blockSize || iv.size() % blockSize != 0)
        return {};
    const QByteArray key = makeKey(password);
    // libcrypto asks for one block of headroom beyond the input.
    QByteArray plain(ciphertext.size() + blockSize, '\0');
    bool ok = false;
    const int written = decrypt(bytes(ciphertext), ciphertext.size(), bytes(key), bytes(iv), bytes(plain), &ok);
    // A failed final step is a failed padding check: wrong password or damaged block.
    if (!ok)
        return {};
    plain.truncate(written);
    return plain;
}

// Takes the hexadecimal form of what encrypt() returns and splits it from the end: of 96
// characters the last 32 are the IV, and the first 64 give 32 bytes of ciphertext.
QVariant SSLFuncResolver::decrypt(const QString& text, const QString& password)
{
    // Hexadecimal: two characters a byte, and a block holds at least two blocks.
    const int ivChars = 2 * blockSize;
    // This is a coarse check, since 16 characters are 8 bytes: 80 characters pass and leave 24
    // bytes of ciphertext, which the byte overload then rejects.
    if (text.size() < 2 * ivChars || text.size() % blockSize != 0)
        return {};
    const QByteArray iv = QByteArray::fromHex(text.right(ivChars).toLocal8Bit());
    const QByteArray ciphertext = QByteArray::fromHex(text.left(text.size() - ivChars).toLocal8Bit());
    return decrypt(ciphertext, password.toLocal8Bit(), iv);
}

// Runs init, update and final in turn, even after one has failed; a null binding counts as a
// failed step. The result can be above 0 on failure: 32 bytes with bad padding give 16 from the
// update step before the final step fails. Callers must therefore go by ok, not by the length.
int SSLFuncResolver::runCipher(const CipherDirection& direction, const unsigned char* in, int inLength,
                               const unsigned char* key, const unsigned char* iv, unsigned char* out, bool* ok)
{
    // Libraries without EVP_CIPHER_CTX_new take a context held by the caller;
    // this is larger than their EVP_CIPHER_CTX.
    alignas(std::max_align_t) unsigned char heldContext[512] = {};
    const CtxNew ctxNew = bound(&SSLFuncResolver::m_ctxNew);
    const CtxFree ctxFree = bound(&SSLFuncResolver::m_ctxFree);
    // Both functions are required, so a context that libcrypto created can also be freed by it.
    const bool created = ctxNew && ctxFree;
    VornEvpCipherCtx* ctx = created ? ctxNew() : reinterpret_cast<VornEvpCipherCtx*>(heldContext);
    if (!ctx) {
        handleErrors();
        if (ok)
            *ok = false;
        return 0;
    }
    if (!created) {
        if (const CtxInit ctxInit = bound(&SSLFuncResolver::m_ctxInit))
            ctxInit(ctx);
    }
    const CipherGet cipherGet = bound(&SSLFuncResolver::m_aes256Cbc);
    const VornEvpCipher* cipher = cipherGet ? cipherGet() : nullptr;

    const CipherInit cipherInit = bound(direction.init);
    bool success = cipherStep(cipherInit && cipherInit(ctx, cipher, nullptr, key, iv) == 1);

    int updateLength = 0;
    const CipherUpdate cipherUpdate = bound(direction.update);
    if (!cipherStep(cipherUpdate && cipherUpdate(ctx, out, &updateLength, in, inLength) == 1)) {
        success = false;
        // Drops whatever length a failed update left behind, since it sets both where the final
        // step writes and what is returned.
        updateLength = 0;
    }

    int finalLength = 0;
    const CipherFinal cipherFinal = bound(direction.final);
    if (!cipherStep(cipherFinal && cipherFinal(ctx, out + updateLength, &finalLength) == 1)) {
        success = false;
        finalLength = 0;
    }

    // The context is released the way it was obtained: the held one is on the stack and must not
    // reach ctxFree.
    if (created)
        ctxFree(ctx);
    else if (const CtxCleanup ctxCleanup = bound(&SSLFuncResolver::m_ctxCleanup))
        ctxCleanup(ctx);
    if (ok)
        *ok = success;
    return updateLength + finalLength;
}

// Prints the error queue right after the step that failed and passes the result through, so the
// calls can stand inside conditions.
bool SSLFuncResolver::cipherStep(bool succeeded)
{
    if (!succeeded)
        handleErrors();
    return succeeded;
}

// The 32-byte key is the SHA-1 of the password (20 bytes) plus the first 12 bytes of the SHA-1 of
// that digest written as 40 lowercase hex characters. Any change here makes data encrypted earlier
// unreadable.
QByteArray SSLFuncResolver::makeKey(const QByteArray& password)
{
    const QByteArray digest = Sha1(password);
    return digest + Sha1(digest.toHex()).left(keyTailSize);
}
