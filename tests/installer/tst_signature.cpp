// The installation package's signature: the check against packages signed
// in-process and by the build's own signing script, with single bytes
// changed in every part of the file, cut, lengthened, unsigned, signed with
// another key, and checked against keys that are not keys; the package the
// build made passes with the key built into the program and with the key the
// build wrote into the deployment file.
#include "packagesignature.h"
#include "store/inidocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Holds one Ed25519 key in a shared_ptr, so copies of a KeyPair, such as the two test members,
// share the key and it is freed once with EVP_PKEY_free.
struct KeyPair
{
    std::shared_ptr<EVP_PKEY> key;
    QByteArray publicKey() const
    {
        // Ed25519 public keys are 32 raw bytes; size goes in as the buffer size and comes back as
        // the count written, which initTestCase requires to be 32.
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char *>(raw), int(size));
    }
    QByteArray sign(const QByteArray &message) const
    {
        std::shared_ptr<EVP_MD_CTX> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char signature[64];
        size_t size = sizeof signature;
        // Ed25519 signs the whole message in one pass with no separate digest, so the digest type
        // is null and the one-shot EVP_DigestSign is used; the signature is 64 bytes.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        return QByteArray(reinterpret_cast<const char *>(signature), int(size));
    }
    bool writePem(const QString &path) const
    {
        // Writes the private key as unencrypted PEM, the form handed to the signing script;
        // returns false when the file cannot be opened or PEM writing fails.
        FILE *f = std::fopen(QFile::encodeName(path).constData(), "w");
        if (!f)
            return false;
        const bool ok = PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        std::fclose(f);
        return ok;
    }
};

KeyPair makeKey()
{
    EVP_PKEY *key = nullptr;
    std::shared_ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_keygen(ctx.get(), &key);
    return KeyPair{std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free)};
}

// Builds the 16-byte trailer: the eight-byte mark, then the payload length as eight bytes, least
// significant first; a length of 300 (0x12C) gives 2C 01 00 00 00 00 00 00.
QByteArray trailer(quint64 length)
{
    QByteArray t("CRBCSIG1");
    for (int i = 0; i < 8; ++i)
        t.append(char((length >> (8 * i)) & 0xFF));
    return t;
}

// Lays a package out as payload, 64-byte signature and 16-byte trailer, so an n-byte payload gives
// n + 80 bytes, the size fileOnDiskAndSigningScriptAgree expects from the script.
QByteArray signedFile(const KeyPair &key, const QByteArray &payload)
{
    return payload + key.sign(payload) + trailer(quint64(payload.size()));
}

// Changes only the lowest bit of one byte, the smallest change the check must still catch.
QByteArray flipped(QByteArray bytes, int at)
{
    bytes[at] = char(bytes.at(at) ^ 0x01);
    return bytes;
}

PackageCheck checkBytes(const QByteArray &bytes, const QByteArray &key)
{
    return CheckSignedPackage(bytes.constData(), bytes.size(), key);
}

// A short shell script followed by 70000 filler bytes, so a byte in the middle lies far from both
// the start and the signature.
const QByteArray kPayload = QByteArray("#!/bin/sh\necho installed > \"$HOME/marker\"\nexit 0\n__CORRABEC_PAYLOAD__\n")
    + QByteArray(70000, '\x5A');

} // namespace

// Lets PackageCheck be a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(PackageCheck)

class TestSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void files_data();
    void files();
    void keysThatAreNotKeys_data();
    void keysThatAreNotKeys();
    void fileOnDiskAndSigningScriptAgree();
    void theBuiltPackagePassesWithTheBuildsKeys();

private:
    // Signs every package the tests expect to be Genuine, and its public key is the one checked
    // against.
    KeyPair m_key;
    // Only makes signatures that must fail against m_key.
    KeyPair m_other;
};

void TestSignature::initTestCase()
{
    m_key = makeKey();
    m_other = makeKey();
    QVERIFY(m_key.key && m_other.key);
    QCOMPARE(m_key.publicKey().size(), 32);
}

// Offsets follow the signedFile layout for an n-byte payload: signature at n to n + 63, mark at n
// + 64 to n + 71, length at n + 72 to n + 79. Damage to payload or signature must give
// BadSignature, while anything that breaks the trailer or its agreement with the file size must
// give Unsigned.
void TestSignature::files_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<PackageCheck>("expected");
    const QByteArray good = signedFile(m_key, kPayload);
    const int n = kPayload.size();
    QTest::newRow("genuine") << good << PackageCheck::Genuine;
    // Signature and trailer alone, 80 bytes; an empty payload still verifies.
    QTest::newRow("empty package, signed") << signedFile(m_key, QByteArray()) << PackageCheck::Genuine;
    QTest::newRow("first byte changed") << flipped(good, 0) << PackageCheck::BadSignature;
    QTest::newRow("a middle byte changed") << flipped(good, n / 2) << PackageCheck::BadSignature;
    QTest::newRow("last package byte changed") << flipped(good, n - 1) << PackageCheck::BadSignature;
    QTest::newRow("first signature byte changed") << flipped(good, n) << PackageCheck::BadSignature;
    QTest::newRow("last signature byte changed") << flipped(good, n + 63) << PackageCheck::BadSignature;
    QTest::newRow("trailer mark changed") << flipped(good, n + 64) << PackageCheck::Unsigned;
    QTest::newRow("trailer length changed") << flipped(good, n + 72) << PackageCheck::Unsigned;
    QTest::newRow("top length byte changed") << flipped(good, n + 79) << PackageCheck::Unsigned;
    QTest::newRow("one byte cut off the end") << good.left(good.size() - 1) << PackageCheck::Unsigned;
    QTest::newRow("one byte added at the end") << good + 'x' << PackageCheck::Unsigned;
    QTest::newRow("one byte added at the start") << QByteArray("x") + good << PackageCheck::Unsigned;
    // The length is raised by one to cover the added byte, so the trailer agrees with the file
    // size and the check reaches the signature, which fails because "x" is now inside the signed
    // part.
    QTest::newRow("bytes added with the length fitted")
        << (QByteArray("x") + kPayload + m_key.sign(kPayload) + trailer(quint64(n + 1))) << PackageCheck::BadSignature;
    QTest::newRow("unsigned script") << kPayload << PackageCheck::Unsigned;
    QTest::newRow("empty file") << QByteArray() << PackageCheck::Unsigned;
    // trailer(0) alone is 16 bytes, fewer than the 80 a signed file has even with an empty
    // payload.
    QTest::newRow("trailer alone") << trailer(0) << PackageCheck::Unsigned;
    QTest::newRow("signed with another key") << signedFile(m_other, kPayload) << PackageCheck::BadSignature;
    // quint64(-1) is the largest length, far beyond the start of the file; the row expects
    // Unsigned.
    QTest::newRow("length past the start of the file")
        << (kPayload + m_key.sign(kPayload) + trailer(quint64(-1))) << PackageCheck::Unsigned;
}

void TestSignature::files()
{
    QFETCH(QByteArray, file);
    QFETCH(PackageCheck, expected);
    QCOMPARE(checkBytes(file, m_key.publicKey()), expected);
}

// Each key differs from a 32-byte raw key in length, the base64 form being 44 characters, so the
// check must reject the key itself as BadKey although the file is correctly signed.
void TestSignature::keysThatAreNotKeys_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("31 bytes") << m_key.publicKey().left(31);
    QTest::newRow("33 bytes") << m_key.publicKey() + 'x';
    QTest::newRow("the key in base64") << m_key.publicKey().toBase64();
}

void TestSignature::keysThatAreNotKeys()
{
    QFETCH(QByteArray, key);
    QCOMPARE(checkBytes(signedFile(m_key, kPayload), key), PackageCheck::BadKey);
}

void TestSignature::fileOnDiskAndSigningScriptAgree()
{
    QTemporaryDir dir;
    const QString pem = dir.filePath(QStringLiteral("key.pem"));
    const QString payload = dir.filePath(QStringLiteral("payload"));
    const QString out = dir.filePath(QStringLiteral("signed.run"));
    QVERIFY(m_key.writePem(pem));
    QFile f(payload);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kPayload);
    f.close();
    // The script is found under the source directory named by an environment variable, which the
    // test run must set.
    const QString script =
        qEnvironmentVariable("CORRABEC_SOURCE_DIR") + QStringLiteral("/tools/setuppackage/sign-package.sh");
    QProcess sign;
    // Forwarded channels put the script's output and errors into the test log.
    sign.setProcessChannelMode(QProcess::ForwardedChannels);
    sign.start(script, {pem, payload, out});
    // Allows the script 30 seconds; a timeout fails the test.
    QVERIFY(sign.waitForFinished(30000));
    QCOMPARE(sign.exitCode(), 0);
    QFile signedFile(out);
    QVERIFY(signedFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = signedFile.readAll();
    // The script must leave the payload untouched and append exactly the 64-byte signature and
    // 16-byte trailer that signedFile builds.
    QCOMPARE(bytes.size(), kPayload.size() + 80);
    QCOMPARE(bytes.left(kPayload.size()), kPayload);
    // These calls use the path overload, which reads the file from disk; a missing file gives
    // Unreadable and the bare payload, having no trailer, gives Unsigned.
    QCOMPARE(CheckSignedPackage(out, m_key.publicKey()), PackageCheck::Genuine);
    QCOMPARE(CheckSignedPackage(out, m_other.publicKey()), PackageCheck::BadSignature);
    QCOMPARE(CheckSignedPackage(dir.filePath(QStringLiteral("missing")), m_key.publicKey()), PackageCheck::Unreadable);
    QCOMPARE(CheckSignedPackage(payload, m_key.publicKey()), PackageCheck::Unsigned);
}

void TestSignature::theBuiltPackagePassesWithTheBuildsKeys()
{
    const QDir programDir(qEnvironmentVariable("CORRABEC_PROGRAM_DIR"));
    // The package is looked for in a package directory beside the program directory.
    const QString package = programDir.absoluteFilePath(QStringLiteral("../package/corrabec-setup.run"));
    QVERIFY(QFileInfo::exists(package));
    QCOMPARE(BuiltInPackageKey().size(), 32);
    QCOMPARE(CheckSignedPackage(package, BuiltInPackageKey()), PackageCheck::Genuine);
    IniDocument ini;
    ini.load(programDir.absoluteFilePath(QStringLiteral("installer.ini")));
    // The deployment file holds the key in base64 under Setup/PackageKey; decoded, it must equal
    // the built-in key byte for byte.
    const QByteArray deployed =
        QByteArray::fromBase64(ini.value(QStringLiteral("Setup"), QStringLiteral("PackageKey")).toLatin1());
    QCOMPARE(deployed, BuiltInPackageKey());
    // The test's own key must fail, so the Genuine result above rests on the build's key and not
    // on any key being accepted.
    QCOMPARE(CheckSignedPackage(package, m_key.publicKey()), PackageCheck::BadSignature);
}

QTEST_GUILESS_MAIN(TestSignature)
#include "tst_signature.moc"
