/*
 * Encrypts and decrypts with AES-256-CBC through the libcrypto pointers the resolver has bound.
 * The byte array overloads derive the key from the password, size the output and call the raw
 * pointer overloads, which choose the init, update and final functions for runCipher. An encrypted
 * block is the ciphertext followed by its 16-byte IV, and the text overload of decrypt takes that
 * same layout in hexadecimal. Failure reaches callers as an invalid QVariant or through the ok
 * flag.
 */
#include "sslfuncresolver.h"

#include <cstddef>

namespace {

constexpr int blockSize = 16;
// Added to the 20-byte SHA-1 digest, this makes the 32 bytes of an AES-256 key.
constexpr int keyTailSize = 12;

const uchar* bytes(const QByteArray& data)
{
    return reinterpret_cast<const uchar*>(data.constData());
}

uchar* bytes(QByteArray& data)
{
    return reinterpret_cast<uchar*>(data.data());
}

} // namespace

int SSLFuncResolver::encrypt(const unsigned char* in, int inLength, const unsigned char* key,
                             const unsigned char* iv, unsigned char* out, bool* ok)
{
    // Member pointers name the fields, not their present values, so one static serves each
    // resolver and any later binding.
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

QVariant SSLFuncResolver::encrypt(const QByteArray& data, const QByteArray& password)
{
    const QByteArray iv = genIV(blockSize);
    const QByteArray key = makeKey(password);
    const int length = data.size();
    // Padding adds 1 to 16 bytes, a whole block when the data already fills its last one: 5 bytes
    // need 16, and 16 need 32.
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

QVariant SSLFuncResolver::decrypt(const QString& text, const QString& password)
{
    // Hexadecimal: two characters a byte, and a block holds at least two blocks.
    const int ivChars = 2 * blockSize;
    // At least 64 characters, one ciphertext block and the IV. Of 96 characters the last 32 give
    // the IV and the first 64 give 32 bytes of ciphertext. The byte array overload checks the
    // decoded sizes again, since fromHex skips characters that are not hexadecimal.
    if (text.size() < 2 * ivChars || text.size() % blockSize != 0)
        return {};
    const QByteArray iv = QByteArray::fromHex(text.right(ivChars).toLocal8Bit());
    const QByteArray ciphertext = QByteArray::fromHex(text.left(text.size() - ivChars).toLocal8Bit());
    return decrypt(ciphertext, password.toLocal8Bit(), iv);
}

// Returns the bytes written by the steps that succeeded, so a caller must look at ok, which may be
// null, before using the output. A failed step does not return early: control still reaches the
// release of the context.
int SSLFuncResolver::runCipher(const CipherDirection& direction, const unsigned char* in, int inLength,
                               const unsigned char* key, const unsigned char* iv, unsigned char* out, bool* ok)
{
    // Libraries without EVP_CIPHER_CTX_new take a context held by the caller;
    // this is larger than their EVP_CIPHER_CTX.
    alignas(std::max_align_t) unsigned char heldContext[512] = {};
    const CtxNew ctxNew = bound(&SSLFuncResolver::m_ctxNew);
    const CtxFree ctxFree = bound(&SSLFuncResolver::m_ctxFree);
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
        updateLength = 0;
    }

    // Encrypting 20 bytes writes 16 in the update and 16 here. Decrypting those 32 writes 16 in
    // the update, which holds back the last block, and 4 here once the padding is checked.
    int finalLength = 0;
    const CipherFinal cipherFinal = bound(direction.final);
    if (!cipherStep(cipherFinal && cipherFinal(ctx, out + updateLength, &finalLength) == 1)) {
        success = false;
        finalLength = 0;
    }

    if (created)
        ctxFree(ctx);
    else if (const CtxCleanup ctxCleanup = bound(&SSLFuncResolver::m_ctxCleanup))
        ctxCleanup(ctx);
    if (ok)
        *ok = success;
    return updateLength + finalLength;
}

bool SSLFuncResolver::cipherStep(bool succeeded)
{
    if (!succeeded)
        handleErrors();
    return succeeded;
}

// The tail is the first 12 bytes of the SHA-1 of the digest's 40 lowercase hexadecimal digits. Any
// change here makes blocks encrypted earlier unreadable.
QByteArray SSLFuncResolver::makeKey(const QByteArray& password)
{
    const QByteArray digest = Sha1(password);
    return digest + Sha1(digest.toHex()).left(keyTailSize);
}
