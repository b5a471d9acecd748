#include "platform/http/client/curl_tls.h"

#include <QByteArray>
#include <QSslCertificate>

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tembrel {

namespace {

// Replaces OpenSSL's chain check for the whole handshake: the peers' certificates are self-signed, so there is no
// chain to check, only the leaf to show to the inspector.
int verifyLeaf(X509_STORE_CTX *store, void *arg)
{
    const auto *inspector = static_cast<const CertificateInspector *>(arg);
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    bool accepted = false;
    if (leaf) {
        const int length = i2d_X509(leaf, nullptr);
        if (length > 0) {
            QByteArray der(length, Qt::Uninitialized);
            auto *out = reinterpret_cast<unsigned char *>(der.data());
            i2d_X509(leaf, &out);
            try {
                accepted = (*inspector)(QSslCertificate(der, QSsl::Der));
            } catch (...) {
                accepted = false; // an inspector that throws refuses; nothing may unwind through OpenSSL
            }
        }
    }
    if (!accepted) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    }
    return accepted ? 1 : 0;
}

CURLcode onSslContext(CURL *, void *sslContext, void *inspector)
{
    auto *context = static_cast<SSL_CTX *>(sslContext);
    // Peer verification must be on for a refusal to end the handshake; the chain check itself is ours.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, &verifyLeaf, inspector);
    return CURLE_OK;
}

} // namespace

void configureCurlTls(CURL *easy, const CertificateInspector *inspector)
{
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    if (inspector && *inspector) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &onSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<CertificateInspector *>(inspector));
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
}

} // namespace tembrel
