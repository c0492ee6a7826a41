// The core library's dialogs, driven as a user would: each test answers the
// modal dialog that the call opens and checks what the call returns.

#include "tqdialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "tqtestutil.h"

#include <functional>
#include <memory>

using namespace tq;

namespace {

// Runs action on the next modal dialog once it is shown, and again every
// 50 ms while that dialog stays open: a file dialog may turn down an answer
// while it is still reading its folder.
template <typename Dialog>
void whenShown(std::function<void(Dialog *)> action)
{
    // Owned by the application, so a timer whose dialog never came (or whose
    // deferred delete never ran) still goes at the end.
    auto *timer = new QTimer(qApp);
    auto dialog = std::make_shared<QPointer<Dialog>>();
    auto seen = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, seen, action] {
        if (!*seen) {
            *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            *seen = !dialog->isNull();
            if (!*seen)
                return;
        }
        if (!*dialog || !(*dialog)->isVisible()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        action(*dialog);
        timer->setInterval(50);
    });
    timer->start(10);
}

void choose(const QStringList &files)
{
    whenShown<QFileDialog>([files](QFileDialog *d) {
        if (files.isEmpty()) {
            d->reject();
            return;
        }
        QStringList quoted;
        for (const QString &f : files)
            quoted << '"' + QFileInfo(f).fileName() + '"';
        // The names typed into the dialog's name field, each quoted, as a
        // user picks several files.
        d->setDirectory(QFileInfo(files.first()).absolutePath());
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(d->fileMode() == QFileDialog::ExistingFiles ? quoted.join(' ') : files.first());
        QMetaObject::invokeMethod(d, "accept");
    });
}

} // namespace

class TstDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pickColor();
    void openFile();
    void saveFile();
    void missionFiles();
    void folderChooser();

private:
    QTemporaryDir m_tmp;
};

void TstDialogs::initTestCase()
{
    QVERIFY(writeFile(m_tmp.path() + "/a.txt", "a"));
    QVERIFY(writeFile(m_tmp.path() + "/b.txt", "b"));
    QVERIFY(QDir().mkpath(m_tmp.path() + "/folder"));
    QVERIFY(QDir().mkpath(m_tmp.path() + "/Missions"));
    QVERIFY(QDir::setCurrent(m_tmp.path()));
}

void TstDialogs::pickColor()
{
    QColor seen;
    whenShown<QColorDialog>([&seen](QColorDialog *d) {
        seen = d->currentColor();
        d->setCurrentColor(QColor(1, 2, 3));
        QMetaObject::invokeMethod(d, "accept");
    });
    QCOMPARE(PickColor(nullptr, 0x00332211u), 0xFF010203u); // a Windows colour in, ARGB out
    QCOMPARE(seen, QColor(0x11, 0x22, 0x33));
    whenShown<QColorDialog>([](QColorDialog *d) { d->reject(); });
    QCOMPARE(PickColor(nullptr, 0x00332211u), 0x00332211u); // cancelled: the initial value
}

void TstDialogs::openFile()
{
    QString title;
    QStringList filters;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        title = d->windowTitle();
        filters = d->nameFilters();
    });
    choose({m_tmp.path() + "/a.txt"});
    QCOMPARE(q(OpenFileDialog(L"", L"", w(m_tmp.path()))), m_tmp.path() + "/a.txt");
    QCOMPARE(title, QString("请选择一个文件"));
    QCOMPARE(filters, QStringList{"所有文件 (*)"});
    choose({});
    QCOMPARE(q(OpenFileDialog(L"文本 (*.txt)", L"打开", w(m_tmp.path()))), QString());
}

void TstDialogs::saveFile()
{
    bool confirms = false;
    QString suffix;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        confirms = !d->testOption(QFileDialog::DontConfirmOverwrite);
        suffix = d->defaultSuffix();
        d->selectFile(m_tmp.path() + "/project");
        QMetaObject::invokeMethod(d, "accept");
    });
    QCOMPARE(q(SaveFileDialog(L"project", L"", L"", w(m_tmp.path()))), m_tmp.path() + "/project.aep");
    QVERIFY(confirms);
    QCOMPARE(suffix, QString("aep"));
    choose({});
    QCOMPARE(q(SaveFileDialog()), QString());
}

void TstDialogs::missionFiles()
{
    QString startFolder;
    whenShown<QFileDialog>([&](QFileDialog *d) { startFolder = d->directory().absolutePath(); });
    choose({m_tmp.path() + "/a.txt"});
    QCOMPARE(q(OpenMissionFile(nullptr, L"", L"")), m_tmp.path() + "/a.txt");
    QCOMPARE(startFolder, m_tmp.path() + "/Missions");

    choose({m_tmp.path() + "/a.txt", m_tmp.path() + "/b.txt"});
    std::vector<std::wstring> parts = OpenMissionFiles(nullptr, L"", L"");
    QCOMPARE(parts.size(), std::size_t(3));
    QCOMPARE(q(parts[0]), m_tmp.path());
    QCOMPARE(QSet<QString>({q(parts[1]), q(parts[2])}), QSet<QString>({"a.txt", "b.txt"}));

    choose({m_tmp.path() + "/b.txt"});
    parts = OpenMissionFiles(nullptr, L"", L"");
    QCOMPARE(parts.size(), std::size_t(1));
    QCOMPARE(q(parts[0]), m_tmp.path() + "/b.txt");
    choose({});
    QVERIFY(OpenMissionFiles(nullptr, L"", L"").empty());
}

void TstDialogs::folderChooser()
{
    QString title, start;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        title = d->windowTitle();
        start = d->directory().absolutePath();
        d->setDirectory(m_tmp.path() + "/folder"); // the folder the dialog shows is chosen
        QMetaObject::invokeMethod(d, "accept");
    });
    std::wstring path = w(m_tmp.path());
    QVERIFY(BrowseForFolderTitled(path));
    QCOMPARE(q(path), m_tmp.path() + "/folder");
    QCOMPARE(title, QString("从下面选文件夹目录:"));
    QCOMPARE(start, m_tmp.path());
    choose({});
    QVERIFY(!BrowseForFolderTitled(path));
    QCOMPARE(q(path), m_tmp.path() + "/folder");
}

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
