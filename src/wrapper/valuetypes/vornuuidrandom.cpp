/*
 * Draws version 4 UUIDs: a source of seed words, the random device or libcrypto, feeds a freshly
 * built engine, whose output fills the 16 bytes. The public methods only pair a source with an
 * engine type; the drawing and the fixed bits are common to them.
 */
#include "vornuuidrandom.h"

#include <cstring>
#include <random>
#include <vector>

#include "vorn_sslcrypt.h"

namespace {

// As many words as MT19937 keeps in its state.
constexpr int kMtSeedWords = 624;
constexpr int kRanluxSeedWords = 6;

std::vector<quint32> fromDevice(int count)
{
    std::random_device device;
    std::vector<quint32> words(static_cast<size_t>(count));
    for (quint32& word : words)
        word = device();
    return words;
}

std::vector<quint32> fromLibcrypto(int count)
{
    std::vector<quint32> words(static_cast<size_t>(count));
    for (quint32& word : words)
        word = VORN_SSLCrypt::random_uint32(0xFFFFFFFFu);
    return words;
}

// Four numbers over the whole 32-bit range fill the bytes; then the RFC
// variant and version 4.
template <typename Engine>
VornUuid drawn(const std::vector<quint32>& seed)
{
    // The seed sequence mixes the words and spreads them over the engine's whole state, whatever
    // their count.
    std::seed_seq sequence(seed.begin(), seed.end());
    Engine engine(sequence);
    // Joins several draws where an engine yields fewer than 32 bits at a time, as ranlux24_base
    // does.
    std::uniform_int_distribution<quint32> distribution(0, 0xFFFFFFFFu);
    VornUuid::Bytes bytes;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const quint32 word = distribution(engine);
        std::memcpy(bytes.data() + i, &word, sizeof word);
    }
    // Bits are cleared, then set: 0xFF becomes 0xBF here and 0x4F in byte 6, which versionName()
    // reads as 4.
    bytes[8] = quint8((bytes[8] & 0xBF) | 0x80);
    bytes[6] = quint8((bytes[6] & 0x4F) | 0x40);
    return VornUuid(bytes);
}

} // namespace

VornUuid VornUuidRandom::mt19937()
{
    return drawn<std::mt19937>(fromDevice(kMtSeedWords));
}

VornUuid VornUuidRandom::randSsl()
{
    return drawn<std::mt19937>(fromLibcrypto(kMtSeedWords));
}

VornUuid VornUuidRandom::ranlux24()
{
    return drawn<std::ranlux24_base>(fromDevice(kRanluxSeedWords));
}

VornUuid VornUuidRandom::ranlux48()
{
    return drawn<std::ranlux48_base>(fromDevice(kRanluxSeedWords));
}
