// Artwork and fonts: every image the forms and sources name under
// ":/Resources/" is compiled in and loads; the forms' font names resolve to an
// installed face with Chinese glyphs.
#include "windowkit/appfonts.h"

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
    // The font cases below resolve families against whatever AppFonts installs here, so this must
    // run first.
    AppFonts::install();
}

// Files whose artwork is still to be drawn are listed, one relative path a
// line, in artwork-pending.txt: their missing images are reported, not failed.
// A listed file with nothing missing fails, so the list only ever shrinks.
void TestArtwork::everyNamedImageExists()
{
    // The sources are scanned as text, while each found path is loaded through the compiled-in
    // resources.
    const QString sourceDir = qEnvironmentVariable("CORRABEC_SOURCE_DIR");
    QVERIFY2(!sourceDir.isEmpty(), "CORRABEC_SOURCE_DIR not set");
    QSet<QString> pending;
    {
        // A missing list leaves the set empty; blank lines and lines beginning with '#' are
        // skipped.
        QFile list(sourceDir + QStringLiteral("/tests/windowkit/artwork-pending.txt"));
        if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QByteArray &line : list.readAll().split('\n'))
                if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                    pending.insert(QString::fromUtf8(line.trimmed()));
        }
    }
    // A match stops at a quote, a closing parenthesis, whitespace or a semicolon, so both
    // "\":/Resources/a.png\"" in a form and "url(:/Resources/b.png);" in a style sheet yield just
    // the path.
    const QRegularExpression name(QStringLiteral(":/Resources/[^\"')\\s;]+"));
    QStringList missing, stalePending;
    int named = 0;
    QDirIterator it(sourceDir + QStringLiteral("/recorder"),
                    {QStringLiteral("*.ui"), QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qss")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative to the source root, e.g. "recorder/x.ui", the form the pending list's lines
        // must take to match.
        const QString relative = QDir(sourceDir).relativeFilePath(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList missingHere;
        auto matches = name.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QString image = matches.next().captured(0);
            ++named;
            // A null image means the path is absent or unreadable; each path is recorded once per
            // file, while named counts every occurrence.
            if (QImageReader(image).read().isNull() && !missingHere.contains(image))
                missingHere << image;
        }
        // A pending file only warns about its missing images; one with none missing is collected
        // as stale and fails below.
        if (pending.contains(relative)) {
            if (missingHere.isEmpty())
                stalePending << relative;
            else
                qWarning("%s: %d images still to be drawn", qPrintable(relative), int(missingHere.size()));
        } else {
            for (const QString &image : qAsConst(missingHere))
                missing << relative + QStringLiteral(": ") + image;
        }
    }
    // Guards against the pattern or the directory matching nothing, which would otherwise pass
    // trivially.
    QVERIFY(named > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    QVERIFY2(stalePending.isEmpty(),
             qPrintable(QStringLiteral("drawn, remove from artwork-pending.txt: ")
                        + stalePending.join(QStringLiteral(", "))));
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
    // QFontInfo reports the face actually chosen; it must be one of AppFonts' substitutes, and a
    // failure prints the face that was picked instead.
    QVERIFY2(AppFonts::substituteFamilies().contains(info.family()), qPrintable(info.family()));
    const QFontMetrics metrics(font);
    // Each character of this interface text must have a glyph in the chosen face; a failure names
    // the first one missing.
    for (const QChar c : QStringLiteral("确定退出录制启动中版本关于联系客服帧率"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
}

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
