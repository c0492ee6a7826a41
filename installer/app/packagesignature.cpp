// The package signature check through OpenSSL's Ed25519 (one pass over the
// file mapped into memory, as Ed25519 signs the whole message).
#include "packagesignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <cstring>

#ifndef CORRABEC_BUILTIN_PACKAGE_KEY
#error "the build names the package key (CORRABEC_BUILTIN_PACKAGE_KEY)"
#endif

namespace {

// These are the first 8 bytes of the 16-byte trailer; the last 8 hold the signed length.
const char kTrailerMagic[8] = {'C', 'R', 'B', 'C', 'S', 'I', 'G', '1'};

// Returns false on any OpenSSL failure, including a key that OpenSSL will not build. The signature
// is always read as kPackageSignatureSize bytes.
bool verifyEd25519(const unsigned char *message, size_t length, const unsigned char *signature,
                   const QByteArray &publicKey)
{
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                                size_t(publicKey.size()));
    if (!key)
        return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the digest type is null and one EVP_DigestVerify call
    // covers the whole message.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(ctx, signature, kPackageSignatureSize, message, length) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

PackageCheck CheckSignedPackage(const char *data, qint64 size, const QByteArray &publicKey)
{
    if (publicKey.size() != 32)
        return PackageCheck::BadKey;
    // Below 80 bytes there is no room for both a signature and a trailer.
    if (size < kPackageSignatureSize + kPackageTrailerSize)
        return PackageCheck::Unsigned;
    const char *trailer = data + size - kPackageTrailerSize;
    if (std::memcmp(trailer, kTrailerMagic, sizeof kTrailerMagic) != 0)
        return PackageCheck::Unsigned;
    quint64 length = 0;
    // The loop starts at trailer[15], the most significant byte, and shifts each lower byte in.
    // For example, trailer[9] = 0x10 with every other byte zero gives 4096.
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | quint64(static_cast<unsigned char>(trailer[8 + i]));
    // The length binds the signature to the whole file: nothing before or after.
    if (length != quint64(size - kPackageSignatureSize - kPackageTrailerSize))
        return PackageCheck::Unsigned;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    // The signature starts at offset length, right after the package, which equals the size minus
    // 80.
    return verifyEd25519(bytes, size_t(length), bytes + length, publicKey) ? PackageCheck::Genuine
                                                                           : PackageCheck::BadSignature;
}

PackageCheck CheckSignedPackage(const QString &path, const QByteArray &publicKey)
{
    if (publicKey.size() != 32)
        return PackageCheck::BadKey;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackageCheck::Unreadable;
    const qint64 size = file.size();
    if (size < kPackageSignatureSize + kPackageTrailerSize)
        return PackageCheck::Unsigned;
    // The mapping stays valid until file is destroyed at return, after the check has finished with
    // it.
    const uchar *data = file.map(0, size);
    if (!data)
        return PackageCheck::Unreadable;
    return CheckSignedPackage(reinterpret_cast<const char *>(data), size, publicKey);
}

QByteArray BuiltInPackageKey()
{
    // Decoding does not abort on bad input, so a decoded key of the wrong length shows up later as
    // BadKey.
    return QByteArray::fromBase64(QByteArrayLiteral(CORRABEC_BUILTIN_PACKAGE_KEY));
}
