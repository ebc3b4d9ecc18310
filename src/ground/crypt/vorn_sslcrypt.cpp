/*
 * Brings the arguments of the overloads into one form and passes them to the shared resolver,
 * which does the actual work. Text passwords become local 8-bit bytes on the way, so the overloads
 * agree on the key.
 */
#include "vorn_sslcrypt.h"
#include "sslfuncresolver.h"

namespace {

constexpr int ivSize = 16;

} // namespace

QVariant VORN_SSLCrypt::encrypt(const QString& text, const QString& password)
{
    return encrypt(text.toLocal8Bit(), password.toLocal8Bit());
}

QVariant VORN_SSLCrypt::encrypt(const QByteArray& data, const QString& password)
{
    return encrypt(data, password.toLocal8Bit());
}

QVariant VORN_SSLCrypt::encrypt(const QByteArray& data, const QByteArray& password)
{
    return get_ssl_resolver()->encrypt(data, password);
}

QVariant VORN_SSLCrypt::decrypt(const QString& text, const QString& password)
{
    return get_ssl_resolver()->decrypt(text, password);
}

QVariant VORN_SSLCrypt::decrypt(const QByteArray& block, const QString& password)
{
    // The shortest block is 32 bytes, one of ciphertext and the IV. 40 is refused because 8 bytes
    // are left over; 48 splits into 32 of ciphertext and 16 of IV.
    if (block.size() < 2 * ivSize || block.size() % ivSize != 0)
        return {};
    return decrypt(block.left(block.size() - ivSize), password.toLocal8Bit(), block.right(ivSize));
}

QVariant VORN_SSLCrypt::decrypt(const QByteArray& ciphertext, const QByteArray& password, const QByteArray& iv)
{
    return get_ssl_resolver()->decrypt(ciphertext, password, iv);
}

quint16 VORN_SSLCrypt::random_uint16(quint16 max)
{
    return get_ssl_resolver()->random_uint16(max);
}

quint32 VORN_SSLCrypt::random_uint32(quint32 max)
{
    return get_ssl_resolver()->random_uint32(max);
}

quint64 VORN_SSLCrypt::random_uint64(quint64 max)
{
    return get_ssl_resolver()->random_uint64(max);
}

double VORN_SSLCrypt::random_double()
{
    return get_ssl_resolver()->random_double();
}
