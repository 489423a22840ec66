/*
 * Hashes a whole buffer in one OpenSSL call; a failure there yields a null array, so it cannot
 * pass for a digest.
 */
#include "store/ContentHash.h"

#include <openssl/evp.h>

QByteArray contentSha256(const QByteArray &bytes)
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()),
                   reinterpret_cast<unsigned char *>(digest.data()), &length, EVP_sha256(),
                   nullptr) != 1)
        return {};
    digest.truncate(int(length));
    return digest;
}
