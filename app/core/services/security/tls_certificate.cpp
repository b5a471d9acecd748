/*
 * Creates a self-signed RSA certificate with OpenSSL and answers two questions about PEM texts:
 * the certificate's SHA-256 fingerprint, and whether a key belongs to it. generateMaterial fills
 * the certificate field by field, signs it with its own key and returns both PEM texts with the
 * fingerprint. A failing step there throws TlsCertificateError, while a text that cannot be parsed
 * is an ordinary answer: no fingerprint, or no match. The parsing helpers empty OpenSSL's error
 * queue so that their leftovers do not turn up in a later error message.
 */
#include "core/services/security/tls_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace tembrel::tls_certificate {
namespace {

// The free function is a template argument, so the deleter has no state and each unique_ptr alias
// can create it by itself.
template <auto Free> struct Deleter
{
    template <typename T> void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

[[noreturn]] void fail(const char *step)
{
    std::string text = std::string("TLS identity: ") + step + " failed";
    // ERR_get_error takes the oldest queued entry, the first thing that went wrong; the rest is
    // cleared below so it cannot be blamed for a later failure.
    if (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += std::string(": ") + reason;
    }
    ERR_clear_error();
    throw TlsCertificateError(text);
}

void require(bool ok, const char *step)
{
    if (!ok)
        fail(step);
}

// The BIO reads the bytes in place without copying them, so the array must outlive it. The callers
// declare `bytes` before `bio` for that reason.
Bio readBio(const QByteArray &bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

QString bioText(BIO *bio)
{
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating null, so the length is
    // passed on and the text is copied before the BIO goes. PEM is plain ASCII, so Latin-1 loses
    // nothing.
    const long length = BIO_get_mem_data(bio, &data);
    return QString::fromLatin1(data, length);
}

Certificate parseCertificate(const QString &pem)
{
    const QByteArray bytes = pem.toUtf8();
    Bio bio = readBio(bytes);
    Certificate certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    return certificate;
}

Key parseKey(const QString &pem)
{
    const QByteArray bytes = pem.toUtf8();
    Bio bio = readBio(bytes);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    return key;
}

// The digest covers the DER encoding of the whole certificate; its 32 bytes become 64 lower-case
// hex digits.
QString digestHex(X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(X509_digest(certificate, EVP_sha256(), digest, &length) == 1, "certificate digest");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex());
}

void addName(X509_NAME *name, const char *field, const char *value)
{
    // The first -1 lets OpenSSL measure the null-terminated value, the second appends the entry at
    // the end, and 0 puts it in a name component of its own.
    require(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value), -1,
                                       -1, 0) == 1,
            "subject name");
}

void addDnsName(GENERAL_NAMES *names, const QByteArray &dnsName)
{
    ASN1_IA5STRING *text = ASN1_IA5STRING_new();
    require(text && ASN1_STRING_set(text, dnsName.constData(), static_cast<int>(dnsName.size())) == 1, "DNS name");
    GENERAL_NAME *entry = GENERAL_NAME_new();
    if (!entry) {
        ASN1_IA5STRING_free(text);
        fail("DNS name");
    }
    // From here the entry owns the text, so freeing the entry frees both; before this the text had
    // to be freed separately. A successful push hands the entry on to `names`.
    GENERAL_NAME_set0_value(entry, GEN_DNS, text);
    if (sk_GENERAL_NAME_push(names, entry) == 0) {
        GENERAL_NAME_free(entry);
        fail("DNS name");
    }
}

// Built from values, never from a configuration text, so an address text cannot add names of its own.
void addSubjectAltNames(X509 *certificate, const std::optional<QString> &localAddress)
{
    Names names(sk_GENERAL_NAME_new_null());
    require(names != nullptr, "subject alternative names");
    addDnsName(names.get(), QByteArray(kLocalHostName));
    // With an address the certificate carries two names; with none, or an empty one, just the
    // local host name.
    if (localAddress && !localAddress->isEmpty())
        addDnsName(names.get(), localAddress->toUtf8());
    Extension extension(X509V3_EXT_i2d(NID_subject_alt_name, 0, names.get()));
    // X509_add_ext stores a copy, so the extension is still owned and freed here.
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "subject alternative names");
}

void setRandomSerial(X509 *certificate)
{
    unsigned char bytes[kSerialBytes];
    BigNumber serial;
    // The bytes are read as an unsigned number, so the serial is never negative, and a zero is
    // drawn again because X.509 serial numbers have to be positive.
    do {
        require(RAND_bytes(bytes, sizeof bytes) == 1, "serial number");
        serial.reset(BN_bin2bn(bytes, sizeof bytes, nullptr));
        require(serial != nullptr, "serial number");
    } while (BN_is_zero(serial.get()));
    // Writes straight into the certificate's own serial field, so no separate set call follows.
    require(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr, "serial number");
}

} // namespace

TlsMaterial generateMaterial(const std::optional<QString> &localAddress)
{
    // The default public exponent is 65537; the key comes from OpenSSL's seeded secure generator.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kRsaBits)));
    require(key != nullptr, "RSA key generation");

    Certificate certificate(X509_new());
    require(certificate != nullptr, "certificate");
    // Extensions, such as the alternative names added below, are allowed only in version 3.
    require(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "certificate version");
    setRandomSerial(certificate.get());

    X509_NAME *subject = X509_get_subject_name(certificate.get());
    addName(subject, "CN", kCommonName);
    addName(subject, "O", kOrganization);
    addName(subject, "OU", kOrganizationalUnit);
    // Issuer and subject are the same name because the certificate signs itself. The call copies
    // the name, so it must come after the last addName.
    require(X509_set_issuer_name(certificate.get(), subject) == 1, "issuer name");

    time_t now = std::time(nullptr);
    // Both ends are computed from the same `now`, so the validity spans exactly kValidityDays.
    require(X509_time_adj_ex(X509_getm_notBefore(certificate.get()), 0, 0, &now) != nullptr, "validity");
    require(X509_time_adj_ex(X509_getm_notAfter(certificate.get()), kValidityDays, 0, &now) != nullptr, "validity");
    require(X509_set_pubkey(certificate.get(), key.get()) == 1, "public key");
    addSubjectAltNames(certificate.get(), localAddress);
    // The signature covers all the fields set above, so any further change to the certificate
    // belongs before this line. The call returns the signature's length, hence the test for more
    // than 0.
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing");

    Bio certificateText(BIO_new(BIO_s_mem()));
    require(certificateText && PEM_write_bio_X509(certificateText.get(), certificate.get()) == 1, "certificate PEM");
    Bio keyText(BIO_new(BIO_s_mem()));
    // No cipher or passphrase is given, so the key text is unencrypted and parseKey can read it
    // back without one.
    require(keyText && PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "key PEM");

    return TlsMaterial{bioText(certificateText.get()), bioText(keyText.get()), digestHex(certificate.get())};
}

std::optional<QString> fingerprintOf(const QString &certPem)
{
    const Certificate certificate = parseCertificate(certPem);
    if (!certificate)
        return std::nullopt;
    // The same digest that generateMaterial returns. It is taken from the parsed certificate, so
    // line breaks in the PEM text do not affect it.
    return digestHex(certificate.get());
}

bool keyMatchesCertificate(const QString &certPem, const QString &keyPem)
{
    const Certificate certificate = parseCertificate(certPem);
    const Key key = parseKey(keyPem);
    if (!certificate || !key)
        return false;
    // Compares the public key in the certificate with that of the private key. A mismatch leaves
    // an entry in the error queue, which is why it is cleared afterwards.
    const bool matches = X509_check_private_key(certificate.get(), key.get()) == 1;
    ERR_clear_error();
    return matches;
}

} // namespace tembrel::tls_certificate
