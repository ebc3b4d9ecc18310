#ifndef SSLFUNCRESOLVER_H
#define SSLFUNCRESOLVER_H

#include <QCryptographicHash>
#include <QLibrary>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <optional>

// libcrypto's opaque types; no deliverable links or includes OpenSSL.
struct VornEvpCipherCtx;
struct VornEvpCipher;
struct VornEngine;

// Binds libcrypto at run time and offers AES-256-CBC and random numbers over it.
// One per module, reached through get_ssl_resolver().
class SSLFuncResolver : public QObject
{
    Q_OBJECT

public:
    explicit SSLFuncResolver(QObject* parent = nullptr);
    // Tries exactly these files, in this order, and nothing else.
    explicit SSLFuncResolver(const QStringList& candidates, QObject* parent = nullptr);
    ~SSLFuncResolver() override;

    int init();
    bool SSLFuncNullptr();
    void handleErrors();

    static QByteArray myHash(const QByteArray& data, QCryptographicHash::Algorithm algorithm);
    static QByteArray Sha1(const QByteArray& data);

    quint16 random_uint16(quint16 max);
    quint32 random_uint32(quint32 max);
    quint64 random_uint64(quint64 max);
    double random_double();

    QByteArray genIV(int length);
    QByteArray genIV(const QByteArray& seed, int length);

    // Raw AES-256-CBC: the result counts only bytes actually written; ok tells
    // whether every step ran and succeeded (a failed final decrypt step is how
    // a wrong key shows).
    int encrypt(const unsigned char* in, int inLength, const unsigned char* key,
                const unsigned char* iv, unsigned char* out, bool* ok = nullptr);
    int decrypt(const unsigned char* in, int inLength, const unsigned char* key,
                const unsigned char* iv, unsigned char* out, bool* ok = nullptr);

    QVariant encrypt(const QByteArray& data, const QByteArray& password);
    QVariant decrypt(const QByteArray& ciphertext, const QByteArray& password, const QByteArray& iv);
    QVariant decrypt(const QString& text, const QString& password);

private:
    using ErrPrintErrorsFp = void (*)(FILE*);
    using CipherFinal = int (*)(VornEvpCipherCtx*, unsigned char*, int*);
    using CipherInit = int (*)(VornEvpCipherCtx*, const VornEvpCipher*, VornEngine*,
                               const unsigned char*, const unsigned char*);
    using CipherUpdate = int (*)(VornEvpCipherCtx*, unsigned char*, int*, const unsigned char*, int);
    using CipherGet = const VornEvpCipher* (*)();
    using CtxNew = VornEvpCipherCtx* (*)();
    using CtxFree = void (*)(VornEvpCipherCtx*);
    using CtxInit = void (*)(VornEvpCipherCtx*);
    using CtxCleanup = int (*)(VornEvpCipherCtx*);
    using RandBytes = int (*)(unsigned char*, int);

    struct CipherDirection
    {
        CipherInit SSLFuncResolver::*init;
        CipherUpdate SSLFuncResolver::*update;
        CipherFinal SSLFuncResolver::*final;
    };

    template <typename Fn> Fn bound(Fn SSLFuncResolver::*field);
    template <typename Fn> void bindName(Fn& field, const char* name, QList<const char*>& unresolved);
    template <typename T> T randomValue();

    bool loadLibrary();
    QList<const char*> bindAll();
    void clearBindings();
    bool fillRandom(unsigned char* buffer, int length);
    int runCipher(const CipherDirection& direction, const unsigned char* in, int inLength,
                  const unsigned char* key, const unsigned char* iv, unsigned char* out, bool* ok);
    bool cipherStep(bool succeeded);
    static QByteArray makeKey(const QByteArray& password);

    ErrPrintErrorsFp m_errPrintErrorsFp = nullptr;
    CipherFinal m_decryptFinal = nullptr;
    CipherInit m_decryptInit = nullptr;
    CipherUpdate m_decryptUpdate = nullptr;
    CipherFinal m_encryptFinal = nullptr;
    CipherInit m_encryptInit = nullptr;
    CipherUpdate m_encryptUpdate = nullptr;
    CipherGet m_aes256Cbc = nullptr;
    CtxNew m_ctxNew = nullptr;
    CtxFree m_ctxFree = nullptr;
    CtxInit m_ctxInit = nullptr;
    CtxCleanup m_ctxCleanup = nullptr;
    RandBytes m_randBytes = nullptr;
    RandBytes m_randPseudoBytes = nullptr;
    QLibrary m_library;

    std::optional<QStringList> m_candidates;
    // Bindings are written under the mutex and published by m_bound, so
    // threads that arrive at the first use at once bind only once.
    QMutex m_bindMutex;
    std::atomic<bool> m_bound{false};
};

template <typename Fn> Fn SSLFuncResolver::bound(Fn SSLFuncResolver::*field)
{
    // Fields are read only once published; an unbound resolver searches again.
    if (!m_bound.load(std::memory_order_acquire) && init() != 0)
        return nullptr;
    return this->*field;
}

SSLFuncResolver* get_ssl_resolver();

#endif
