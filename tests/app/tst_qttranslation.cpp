// Qt's own dialogs in Chinese: the program folder's catalogues, loaded the way
// the recorder and the setup program load them, translate the buttons of the
// colour dialog and the folder chooser.
#include "store/qttranslation.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList buttonTexts(QDialog &dialog)
{
    QStringList texts;
    for (QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>())
        for (QAbstractButton *button : box->buttons())
            texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

QStringList colourDialogButtons()
{
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    return buttonTexts(dialog);
}

QStringList folderChooserButtons()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return buttonTexts(dialog);
}

} // namespace

class TestQtTranslation : public QObject
{
    Q_OBJECT
    const QString programDir = qEnvironmentVariable("CORRABEC_PROGRAM_DIR");

private slots:
    void dialogsSpeakChinese()
    {
        QCOMPARE(colourDialogButtons(), QStringList({"Cancel", "OK"}));
        const std::unique_ptr<QTranslator> translator = installQtTranslation(programDir);
        QVERIFY(translator);
        QCOMPARE(colourDialogButtons(), QStringList({"取消", "确定"}));
        // "&Choose" turns into "选择(&C)": the key stays Latin.
        QCOMPARE(folderChooserButtons(), QStringList({"取消", "选择(C)"}));
    }

    // Without the module catalogues beside it the index translates nothing
    // (a folder holding only qt_zh_CN.qm); nothing at all is the same.
    void incompleteFolderLeavesEnglish_data()
    {
        QTest::addColumn<bool>("withIndex");
        QTest::newRow("index alone") << true;
        QTest::newRow("no catalogue") << false;
    }
    void incompleteFolderLeavesEnglish()
    {
        QFETCH(bool, withIndex);
        QTemporaryDir folder;
        QVERIFY(QDir().mkpath(folder.path() + "/translations"));
        if (withIndex)
            QVERIFY(QFile::copy(qtTranslationPath(programDir), qtTranslationPath(folder.path())));
        QVERIFY(!installQtTranslation(folder.path()));
        QCOMPARE(colourDialogButtons(), QStringList({"Cancel", "OK"}));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
