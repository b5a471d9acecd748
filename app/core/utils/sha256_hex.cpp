/*
 * Hashes a block of memory in one OpenSSL call and returns the digest as hex text.
 */
#include "core/utils/sha256_hex.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <stdexcept>

namespace tembrel {

QString sha256Hex(QByteArrayView bytes)
{
    // Has room for any EVP digest, so only the first `length` bytes are encoded.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed in the cryptography library");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace tembrel
