// The core library's second skin loader: nothing without its resource (as in
// the setup program), the archive's res.xml with it.

#include "tqskin.h"

#include <DuiLib.h>

#include <QCoreApplication>
#include <QtTest>

class TstSkin : public QObject
{
    Q_OBJECT

private slots:
    void withoutTheResource()
    {
        Q_CLEANUP_RESOURCE(installskin);
        QVERIFY(!QFile::exists(":/TqZIPRES/112"));
        QVERIFY(!tq::LoadInstallSkinResource());
        QCOMPARE(DuiLib::CPaintManagerUI::GetResourcePath(), QCoreApplication::applicationDirPath() + "/installSkin");
        QByteArray bytes;
        QVERIFY(!DuiLib::CPaintManagerUI::LoadResource("res.xml", bytes));
    }

    void withTheResource()
    {
        Q_INIT_RESOURCE(installskin);
        QVERIFY(tq::LoadInstallSkinResource());
        QByteArray bytes;
        QVERIFY(DuiLib::CPaintManagerUI::LoadResource("res.xml", bytes));
        QVERIFY(bytes.contains("installskin_root"));
    }
};

QTEST_GUILESS_MAIN(TstSkin)
#include "tst_skin.moc"
