// The installation package's signature check. A signed package is one file:
// the package itself, its Ed25519 signature (64 bytes) and a 16-byte trailer,
// "CRBCSIG1" followed by the package's length as a little-endian 64-bit
// number; the build appends both (tools/setuppackage/sign-package.sh). The
// setup program runs a downloaded file only when this check says genuine.
// Any thread.
#pragma once

#include <QByteArray>
#include <QString>

enum class PackageCheck {
    Genuine,
    Unsigned,     // no trailer, or one whose length does not fit the file
    BadSignature, // the signature does not match the package and the key
    BadKey,       // the key is not a 32-byte Ed25519 public key
    Unreadable,
};

constexpr int kPackageSignatureSize = 64;
constexpr int kPackageTrailerSize = 16;

// Checks the whole file at path against the raw 32-byte public key.
PackageCheck CheckSignedPackage(const QString &path, const QByteArray &publicKey);
// The same over bytes in memory.
PackageCheck CheckSignedPackage(const char *data, qint64 size, const QByteArray &publicKey);

// The key compiled into the program (the public half of the build's key).
QByteArray BuiltInPackageKey();
