// The window kit's skin reader against crafted input: archive entries at,
// just over and far over the size bound (refused, without falling back to a
// file of the same name), and skin XML nested up to, just past and far past
// the depth bound (refused with the reason, never a crash), wide and deep
// trees alike.
#include "DuiLib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <zip.h>

using namespace DuiLib;

namespace {

// A ZIP archive in memory with one entry of the given bytes (deflated).
QByteArray archiveWith(const char *name, const QByteArray &bytes)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(out);
    zip_t *zip = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    zip_source_t *entry = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    zip_file_add(zip, name, entry, ZIP_FL_OVERWRITE);
    zip_close(zip);
    QByteArray result;
    zip_stat_t st;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        result.resize(int(st.size));
        zip_source_read(out, result.data(), st.size);
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&err);
    return result;
}

// Window, then depth - 1 nested layouts, the last holding a label.
QByteArray nestedSkin(int depth)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Window size=\"100,100\">";
    for (int i = 1; i < depth - 1; ++i)
        xml += "<VerticalLayout>";
    xml += "<Label name=\"deepest\"/>";
    for (int i = 1; i < depth - 1; ++i)
        xml += "</VerticalLayout>";
    return xml + "</Window>";
}

QByteArray wideSkin(int count)
{
    QByteArray xml = "<Window size=\"100,100\"><HorizontalLayout>";
    for (int i = 0; i < count; ++i)
        xml += "<Label/>";
    return xml + "</HorizontalLayout></Window>";
}

} // namespace

class TestSkinBounds : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { CPaintManagerUI::ClearResourceZip(); }
    void archiveEntries_data();
    void archiveEntries();
    void nesting_data();
    void nesting();
};

void TestSkinBounds::archiveEntries_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    const qint64 bound = CPaintManagerUI::kMaxResourceSize;
    QTest::newRow("1 KiB") << qint64(1024) << true;
    QTest::newRow("at the bound") << bound << true;
    QTest::newRow("one byte over the bound") << bound + 1 << false;
    QTest::newRow("twice the bound") << 2 * bound << false;
}

void TestSkinBounds::archiveEntries()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    const QByteArray bytes(int(size), 'a');
    const QByteArray archive = archiveWith("big.xml", bytes);
    QVERIFY(!archive.isEmpty());
    QString error;
    QVERIFY2(CPaintManagerUI::SetResourceZip(archive.constData(), size_t(archive.size()), &error), qPrintable(error));
    // A file of the same name beside: an entry that is there but refused is
    // not looked for elsewhere.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("big.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("file");
    file.close();
    CPaintManagerUI::SetResourcePath(dir.path());
    QByteArray got;
    QCOMPARE(CPaintManagerUI::LoadResource(QStringLiteral("big.xml"), got), read);
    if (read)
        QVERIFY(got == bytes);
    else
        QVERIFY(got.isEmpty());
    // A name the archive lacks still comes from the folder.
    QVERIFY(CPaintManagerUI::LoadResource(QStringLiteral("other.xml"), got) == false);
    QFile::copy(file.fileName(), dir.filePath(QStringLiteral("other.xml")));
    QVERIFY(CPaintManagerUI::LoadResource(QStringLiteral("other.xml"), got));
    QCOMPARE(got, QByteArray("file"));
    CPaintManagerUI::SetResourcePath(QString());
}

void TestSkinBounds::nesting_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error"); // empty: builds
    const QString tooDeep = QStringLiteral("elements nested deeper than 256 levels");
    QTest::newRow("2 levels") << nestedSkin(2) << QString();
    QTest::newRow("256 levels") << nestedSkin(256) << QString();
    QTest::newRow("257 levels") << nestedSkin(257) << tooDeep;
    QTest::newRow("4000 levels") << nestedSkin(4000) << tooDeep;
    QTest::newRow("60000 levels") << nestedSkin(60000) << tooDeep;
    QTest::newRow("20000 side by side") << wideSkin(20000) << QString();
    QTest::newRow("a label holding a control")
        << QByteArray("<Window><Label><Label/></Label></Window>") << QStringLiteral("cannot hold controls");
}

void TestSkinBounds::nesting()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    CPaintManagerUI pm;
    QString reason;
    std::unique_ptr<CControlUI> root(CDialogBuilder().CreateFromXml(xml, &pm, &reason));
    if (error.isEmpty()) {
        QVERIFY2(root, qPrintable(reason));
        QVERIFY(!xml.contains("deepest") || pm.FindControl(QStringLiteral("deepest")));
    } else {
        QVERIFY(!root);
        QVERIFY2(reason.contains(error), qPrintable(reason));
    }
}

QTEST_MAIN(TestSkinBounds)
#include "tst_skinbounds.moc"
