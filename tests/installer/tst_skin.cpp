// The skin archive compiled into the setup program: its entries, the twins'
// sizes, the two skin files with the controls the program binds, the images
// they name, and the twin each image takes above 100 %.
#include "skinresource.h"

#include <DuiLib.h>

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <zip.h>

using namespace DuiLib;

Q_DECLARE_METATYPE(QMargins)

namespace {

// Base names, without ".png", of images stored with four twins at 1.25, 1.5, 1.75 and 2 times; a
// part before the slash is the archive folder.
const QStringList kTwinned = {"Install uninstall/btn_Install_new_package",
                              "Install uninstall/btn_Install_new_package_hover",
                              "Install uninstall/btn_Install_new_package_press",
                              "Install uninstall/btn_complete_the_uninstall",
                              "Install uninstall/btn_complete_the_uninstall_hover",
                              "Install uninstall/btn_complete_the_uninstall_press",
                              "Install uninstall/btn_modify_path",
                              "Install uninstall/btn_modify_path_hover",
                              "Install uninstall/btn_modify_path_press",
                              "Install uninstall/table_bg_install_01",
                              "Install uninstall/table_bg_install_02",
                              "Install uninstall/table_bg_install_03",
                              "Install uninstall/table_bg_install_04",
                              "btn_multiple_choice",
                              "btn_multiple_choice_select",
                              "btn_return",
                              "btn_return_hover",
                              "btn_return_press",
                              "icon_public_close",
                              "icon_public_close_hover",
                              "icon_public_close_press",
                              "icon_public_hide",
                              "icon_public_hide_hover",
                              "icon_public_hide_press",
                              "icon_pupup_tips"};
// Images stored only at their plain size.
const QStringList kSingle = {"icon_bg_pop_up_prompt", "path_bkimage",       "table_bg_Installation_path",
                             "table_bg_progress_bar", "table_progress_bar", "table_popup_bg",
                             "table_scroll_bar",      "table_slide_bar",    "table_slide_bar_hover",
                             "table_slide_bar_press"};
// Named by the skins, absent from the archive: drawn as nothing.
const QSet<QString> kAbsent = {"btn_unchecked.png", "btn_select.png", "icon_Install_and_uninstall_small.png"};

// Raw bytes of one archive entry, read through the same loader the skins use.
QByteArray skinFile(const QString &name)
{
    QByteArray bytes;
    CPaintManagerUI::LoadResource(name, bytes);
    return bytes;
}

} // namespace

class TestSkinArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Each test starts at 96 dpi, 100 %, so the dpi set by a twinChoice row does not carry into
    // the next test.
    void init() { SetGlobalDpi(96); }
    void archiveHoldsTheSkinAndTheImagesWithTheirTwins();
    void skinsBuildWithTheControlsTheProgramBinds_data();
    void skinsBuildWithTheControlsTheProgramBinds();
    void everyImageTheSkinsNameIsThere();
    void twinChoice_data();
    void twinChoice();

private:
    QStringList m_entries;
};

void TestSkinArchive::initTestCase()
{
    // The archive must be registered with the skin loader before LoadImage and LoadResource can
    // read from it; the same resource is then opened directly to list its entries.
    QVERIFY(LoadSkinResource());
    QFile resource(QStringLiteral(":/TqZIP_RES/113"));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray archive = resource.readAll();
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer owned by archive, which lives until zip_discard below; ZIP_CHECKCONS
    // makes opening fail on an inconsistent archive.
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &err);
    zip_t *zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    QVERIFY(zip);
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        m_entries << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
    // zip_discard closes without writing anything back.
    zip_discard(zip);
}

void TestSkinArchive::archiveHoldsTheSkinAndTheImagesWithTheirTwins()
{
    // 25 twinned bases with five files each make 125, the ten single images 10, and the two skins
    // with the folder entry 3, which is 138; the set of the names must be just as large, so no
    // name appears twice.
    QCOMPARE(m_entries.size(), 138);
    QCOMPARE(QSet<QString>(m_entries.begin(), m_entries.end()).size(), 138);
    for (const char *e : {"TqMainFrame.xml", "TqMsgBox.xml", "Install uninstall/"})
        QVERIFY2(m_entries.contains(QString::fromUtf8(e)), e);
    for (const QString &base : kTwinned) {
        const auto plain = CPaintManagerUI::LoadImage(base + QStringLiteral(".png"));
        QVERIFY2(plain, qPrintable(base));
        for (const double scale : {1.25, 1.5, 1.75, 2.0}) {
            // arg(double) prints 2.0 as "2", so the names end in @1.25x, @1.5x, @1.75x and @2x.
            const QString twin = base + QStringLiteral("@%1x.png").arg(scale);
            const auto image = CPaintManagerUI::LoadImage(twin);
            QVERIFY2(image, qPrintable(twin));
            QVERIFY(image->bAlpha);
            // Drawn for its scale, not stretched from the plain image.
            QCOMPARE(image->image.width(), int(std::ceil(plain->image.width() * scale - 1e-9)));
            QCOMPARE(image->image.height(), int(std::ceil(plain->image.height() * scale - 1e-9)));
        }
    }
    for (const QString &base : kSingle) {
        QVERIFY2(m_entries.contains(base + QStringLiteral(".png")), qPrintable(base));
        // A single image must have no @2x twin in the archive.
        QVERIFY(!m_entries.contains(base + QStringLiteral("@2x.png")));
    }
}

void TestSkinArchive::skinsBuildWithTheControlsTheProgramBinds_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("names");
    // Every control the program looks up by name in the main window; a missing one fails with its
    // name.
    QStringList frame = {"verRoot", "tabInstall", "verroot0", "verroot1", "verroot2", "verroot3"};
    frame << QStringList{"minbtn", "closebtn", "protocalOpt", "installBtn", "tq_btn_protocal", "customBtn"};
    frame << QStringList{
        "minbtn1",         "closebtn1",       "gobackbtn", "installBtn1",          "desktopShortCutOpt",
        "addtaskbarOpt",   "pathLab",         "modifyBtn", "rz_desktop_short_cut", "rz_quick_start_up_lab",
        "rz_install_path", "rz_hor_path_root"};
    frame << QStringList{"minbtn2", "closebtn2", "installPrg", "installproglab", "minbtn3", "closebtn3", "completeBtn"};
    QTest::newRow("main window") << "TqMainFrame.xml" << QSize(700, 420) << frame;
    QTest::newRow("question box") << "TqMsgBox.xml" << QSize(417, 212)
                                  << QStringList{"tq_txt_title", "tq_txt_msg", "tq_lab_ico",
                                                 "closebtn",     "okBtn",      "cancelBtn"};
}

void TestSkinArchive::skinsBuildWithTheControlsTheProgramBinds()
{
    QFETCH(QString, skin);
    QFETCH(QSize, size);
    QFETCH(QStringList, names);
    CPaintManagerUI pm;
    QString error;
    // The builder parses the skin into pm; root owns the control tree and frees it when the test
    // ends.
    std::unique_ptr<CControlUI> root(CDialogBuilder().Create(skin, &pm, &error));
    QVERIFY2(root, qPrintable(error));
    // The initial size is the window size the skin declares.
    QCOMPARE(pm.GetInitSize(), size);
    for (const QString &name : names)
        QVERIFY2(pm.FindControl(name), qPrintable(name));
    // The main window's caption is its top 50 pixels, and its four pages verroot0 to verroot3 are
    // bound to the virtual windows install0 to install3.
    if (skin == QLatin1String("TqMainFrame.xml")) {
        QCOMPARE(pm.GetCaptionRect(), QMargins(0, 0, 0, 50));
        for (int n = 0; n < 4; ++n)
            QCOMPARE(pm.FindControl(QStringLiteral("verroot%1").arg(n))->GetVirtualWnd(),
                     QStringLiteral("install%1").arg(n));
        QVERIFY(dynamic_cast<CTabLayoutUI *>(pm.FindControl(QStringLiteral("tabInstall"))));
        // The option must be selected when the window is built.
        QVERIFY(dynamic_cast<COptionUI *>(pm.FindControl(QStringLiteral("protocalOpt")))->IsSelected());
        QVERIFY(dynamic_cast<CProgressUI *>(pm.FindControl(QStringLiteral("installPrg"))));
    } else {
        // The question box's caption is its top 126 pixels.
        QCOMPARE(pm.GetCaptionRect(), QMargins(0, 0, 0, 126));
        QVERIFY(dynamic_cast<CTextUI *>(pm.FindControl(QStringLiteral("tq_txt_title"))));
    }
}

void TestSkinArchive::everyImageTheSkinsNameIsThere()
{
    int checked = 0;
    for (const QString &skin : {QStringLiteral("TqMainFrame.xml"), QStringLiteral("TqMsgBox.xml")}) {
        QXmlStreamReader xml(skinFile(skin));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Any attribute whose name ends in "image", such as bkimage, holds an image
            // descriptor; GetDrawInfo takes the file name out of it.
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (!a.name().endsWith(QLatin1String("image")))
                    continue;
                // A fresh manager for each attribute, so no draw info is shared between them.
                CPaintManagerUI pm;
                const QString name = pm.GetDrawInfo(a.value().toString()).sImageName;
                ++checked;
                // Names in kAbsent still count as checked but are not loaded.
                if (kAbsent.contains(name))
                    continue;
                QVERIFY2(CPaintManagerUI::LoadImage(name), qPrintable(skin + QLatin1String(": ") + name));
            }
        }
        QVERIFY(!xml.hasError());
    }
    // More than 40 guards against a reading that found no image attributes and so would pass with
    // nothing checked.
    QVERIFY(checked > 40);
}

void TestSkinArchive::twinChoice_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QString>("image");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QMargins>("corner");
    QTest::addColumn<QMargins>("sourceCorner");
    // The descriptor's path uses a backslash, and the chosen image name keeps it.
    const QString modify = QStringLiteral("file='Install uninstall\\btn_modify_path.png' corner='10,10,10,10'");
    const QString path = QStringLiteral("file='path_bkimage.png' corner='20,10,20,10'");
    // At 96 dpi the scale is 1, so no twin is searched for and the corners stay as written.
    QTest::newRow("96: no search") << 96 << modify << "Install uninstall\\btn_modify_path.png" << 1.0
                                   << QMargins(10, 10, 10, 10) << QMargins(10, 10, 10, 10);
    // 120 dpi is 1.25 times 96: the @1.25x twin is chosen, corners scale 10 × 1.25 = 12.5 to 13,
    // and as the twin is drawn at that scale they stay 13 in its pixels.
    QTest::newRow("120: its twin") << 120 << modify << "Install uninstall\\btn_modify_path@1.25x.png" << 1.25
                                   << QMargins(13, 13, 13, 13) << QMargins(13, 13, 13, 13);
    // path_bkimage has no twin, so the plain image is used at factor 1: corners 20 become 25 and
    // 10 become 13 on screen, and back in the image 25 / 1.25 = 20, with the row expecting 10 at
    // the top and 11 at the bottom.
    QTest::newRow("120: no twins") << 120 << path << "path_bkimage.png" << 1.0 << QMargins(25, 13, 25, 13)
                                   << QMargins(20, 10, 20, 11);
    // 168 dpi is 1.75 times 96: the @1.75x twin is chosen, and 10 × 1.75 = 17.5 rounds to 18 both
    // on screen and in its pixels.
    QTest::newRow("168: its twin") << 168 << modify << "Install uninstall\\btn_modify_path@1.75x.png" << 1.75
                                   << QMargins(18, 18, 18, 18) << QMargins(18, 18, 18, 18);
    // 288 dpi is 3 times 96, above every twin, so the @2x twin, the largest, is chosen; corners
    // are 10 × 3 = 30 on screen and 30 × 2 / 3 = 20 in the twin's pixels.
    QTest::newRow("288: the largest twin") << 288 << modify << "Install uninstall\\btn_modify_path@2x.png" << 2.0
                                           << QMargins(30, 30, 30, 30) << QMargins(20, 20, 20, 20);
}

void TestSkinArchive::twinChoice()
{
    QFETCH(int, dpi);
    QFETCH(QString, descriptor);
    QFETCH(QString, image);
    QFETCH(double, factor);
    QFETCH(QMargins, corner);
    QFETCH(QMargins, sourceCorner);
    SetGlobalDpi(dpi);
    CPaintManagerUI pm;
    const TDrawInfo &info = pm.GetDrawInfo(descriptor);
    QCOMPARE(info.sImageName, image);
    QCOMPARE(info.factor, factor);
    QCOMPARE(info.rcCorner, corner);
    // SourceCorners maps screen corners back to image pixels by the image's factor over the UI
    // scale.
    QCOMPARE(SourceCorners(info.rcCorner, CPaintManagerUI::GetUIScale(), info.factor), sourceCorner);
}

QTEST_MAIN(TestSkinArchive)
#include "tst_skin.moc"
