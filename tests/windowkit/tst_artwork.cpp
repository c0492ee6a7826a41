// Artwork and fonts: every image the forms and sources name under
// ":/Resources/" is compiled in and loads; the forms' font names resolve to an
// installed face with Chinese glyphs.
#include "appfonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

class TestArtwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyNamedImageExists();
    void formFontsHaveChineseGlyphs_data();
    void formFontsHaveChineseGlyphs();
};

void TestArtwork::initTestCase()
{
    AppFonts::install();
}

void TestArtwork::everyNamedImageExists()
{
    const QString sourceDir = qEnvironmentVariable("CORRABEC_SOURCE_DIR");
    QVERIFY2(!sourceDir.isEmpty(), "CORRABEC_SOURCE_DIR not set");
    const QRegularExpression name(QStringLiteral(":/Resources/[^\"')\\s;]+"));
    QSet<QString> names;
    QDirIterator it(sourceDir + QStringLiteral("/recorder"), {QStringLiteral("*.ui"), QStringLiteral("*.cpp"),
                    QStringLiteral("*.h"), QStringLiteral("*.qss")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto matches = name.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext())
            names.insert(matches.next().captured(0));
    }
    QStringList missing;
    for (const QString &image : qAsConst(names)) {
        QImageReader reader(image);
        if (reader.read().isNull())
            missing << image;
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestArtwork::formFontsHaveChineseGlyphs_data()
{
    QTest::addColumn<QString>("family");
    for (const QString &family : AppFonts::formFamilies())
        QTest::newRow(qPrintable(family)) << family;
}

void TestArtwork::formFontsHaveChineseGlyphs()
{
    QFETCH(QString, family);
    QFont font(family);
    font.setPixelSize(14);
    const QFontInfo info(font);
    QVERIFY2(AppFonts::substituteFamilies().contains(info.family()), qPrintable(info.family()));
    const QFontMetrics metrics(font);
    for (const QChar c : QStringLiteral("确定退出录制启动中版本关于联系客服帧率"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
}

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
