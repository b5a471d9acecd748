/*
 * Makes a fresh P-256 key and a certificate signed with that same key through OpenSSL, then hands
 * both to Qt as PEM text. The certificate is filled in first and signed last, and the pem helper
 * collects what each OpenSSL writer puts out in memory. A missing key or certificate object, a
 * failed signature or a failed encoding throws std::runtime_error.
 */
#include "tests/platform/http_client/test_identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace tembrel::test {

namespace {

template <typename Write> QByteArray pem(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!write(bio.get())) {
        throw std::runtime_error("PEM encoding failed");
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The data pointer refers to memory that the BIO owns, so the bytes must be copied before bio
    // is freed on return.
    return QByteArray(data, length);
}

} // namespace

TestIdentity makeTestIdentity()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) {
        throw std::runtime_error("cannot make a test key");
    }
    // X.509 version numbers count from zero, so 2 means v3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from one hour ago until 24 hours ahead, so a slightly slow clock does not reject it as
    // not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("tembrel-test"), -1,
                               -1, 0);
    // Issuer and subject are the same name because the certificate signs itself. This has to come
    // before X509_sign, whose signature covers the fields set above.
    X509_set_issuer_name(cert.get(), name);
    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) {
        throw std::runtime_error("cannot sign the test certificate");
    }
    TestIdentity identity;
    identity.certificate = QSslCertificate(pem([&](BIO *bio) { return PEM_write_bio_X509(bio, cert.get()); }));
    identity.key = QSslKey(
        pem([&](BIO *bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
        QSsl::Ec);
    return identity;
}

} // namespace tembrel::test
