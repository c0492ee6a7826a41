/*
 * Tests the recordings list from the folder scan to the row buttons. VideoListBuilder picks
 * recording files out of a folder, newest first, and fills a QListWidget with VideoListItemWidget
 * rows. Each row shows a name, size and date at once, and a duration that MediaInfoLibrary reads
 * later, so those checks wait with QTRY. The sample media are made once with known lengths and
 * copied under new names in each test. FakeShell takes the place of the desktop where a test
 * creates one, so play and open-folder leave URLs in its list instead of launching anything.
 * cleanupTestCase waits for the background readers so none outlive the test.
 */
#include "fakeshell.h"
#include "mediafixture.h"

#include "recording/loaddingfileinfothread.h"
#include "recording/mediainfolibrary.h"
#include "recording/videolistbuilder.h"
#include "recording/videolistitemwidget.h"
#include "store/utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class VideoListTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir sources;
    QString mp4, avi, flv;

    static QString text(QWidget *row, const char *name) { return row->findChild<QLabel *>(name)->text(); }
    static QLineEdit *edit(QWidget *row) { return row->findChild<QLineEdit *>("textEdit_name"); }
    static QStackedWidget *pages(QWidget *row) { return row->findChild<QStackedWidget *>("stackedWidget"); }
    static void click(QWidget *row, const char *button)
    {
        QTest::mouseClick(row->findChild<QPushButton *>(button), Qt::LeftButton);
    }

    // A copy of a sample under a new name; the copy is a new file, so its
    // creation time is now.
    static QString place(const QString &sample, const QString &folder, const QString &name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile::copy(sample, path);
        return path;
    }

    // Runs a rename through the edit as the user does: button, text, Return.
    static void rename(VideoListItemWidget *row, const QString &newText)
    {
        click(row, "btn_rename");
        edit(row)->setText(newText);
        QTest::keyClick(edit(row), Qt::Key_Return);
    }

private slots:
    // Lengths of 2.5, 4.5 and 1.5 s; all later durations come from these samples.
    void initTestCase()
    {
        QVERIFY(sources.isValid());
        mp4 = makeMedia(sources.path(), QStringLiteral("a"), QStringLiteral("mp4"), 2.5);
        avi = makeMedia(sources.path(), QStringLiteral("b"), QStringLiteral("avi"), 4.5);
        flv = makeMedia(sources.path(), QStringLiteral("c"), QStringLiteral("flv"), 1.5);
        QVERIFY(!mp4.isEmpty() && !avi.isEmpty() && !flv.isEmpty());
    }

    // Digits are cut, not rounded, and hours don't wrap: 3723456 ms is 3723 s, 01:02:03; 999 ms
    // stays 00:00:00; 100 hours shows 100:00:00.
    void durationText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("below a second") << qint64(999) << "00:00:00";
        QTest::newRow("1h 2m 3.456s") << qint64(3723456) << "01:02:03";
        QTest::newRow("59m 59.999s") << qint64(3599999) << "00:59:59";
        QTest::newRow("100 hours") << qint64(100) * 3600 * 1000 << "100:00:00";
    }
    void durationText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, shown);
        QCOMPARE(VideoListItemWidget::durationText(ms), shown);
    }

    void mediaInfoReadsRealFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("mp4") << mp4 << 2500;
        QTest::newRow("avi") << avi << 4500;
        QTest::newRow("flv") << flv << 1500;
    }
    // Container lengths are not exact, so 200 ms either way is allowed; the message prints the
    // measured value.
    void mediaInfoReadsRealFiles()
    {
        QFETCH(QString, path);
        QFETCH(int, expectedMs);
        QVERIFY(MediaInfoLibrary::isAvailable());
        const qint64 ms = MediaInfoLibrary::durationMs(path);
        QVERIFY2(qAbs(ms - expectedMs) <= 200, qPrintable(QString::number(ms)));
    }

    // A text file named .mp4 and a missing file both give 0, not an error.
    void mediaInfoGivesZeroForNonMedia()
    {
        QTemporaryDir dir;
        QFile text(dir.filePath(QStringLiteral("notes.mp4")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a video at all\n");
        text.close();
        QCOMPARE(MediaInfoLibrary::durationMs(text.fileName()), qint64(0));
        QCOMPARE(MediaInfoLibrary::durationMs(dir.filePath(QStringLiteral("missing.mp4"))), qint64(0));
    }

    void recordingsAreFilteredAndNewestFirst()
    {
        QTemporaryDir dir;
        // Creation times of files made one after the other within one clock
        // tick may be equal; the pause keeps them apart.
        place(mp4, dir.path(), QStringLiteral("first.mp4"));
        QThread::msleep(30);
        place(avi, dir.path(), QStringLiteral("second.avi"));
        QThread::msleep(30);
        place(flv, dir.path(), QStringLiteral("third.flv"));
        // notes.txt and clip.mkv hold real media but their suffixes are not accepted, and
        // folder.mp4 is a directory, so only the three timed files remain, newest first.
        place(mp4, dir.path(), QStringLiteral("notes.txt"));
        place(mp4, dir.path(), QStringLiteral("clip.mkv"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.mp4")));

        QStringList names;
        for (const QFileInfo &f : VideoListBuilder::recordings(dir.path()))
            names << f.fileName();
        QCOMPARE(names, (QStringList{"third.flv", "second.avi", "first.mp4"}));
        // A missing folder and an empty path both give an empty list.
        QVERIFY(VideoListBuilder::recordings(dir.filePath(QStringLiteral("absent"))).isEmpty());
        QVERIFY(VideoListBuilder::recordings(QString()).isEmpty());
    }

    void rebuildShowsEveryRecordingWithItsDuration()
    {
        QTemporaryDir dir;
        const QString p1 = place(mp4, dir.path(), QStringLiteral("20210625_133421.mp4"));
        QThread::msleep(30);
        const QString p2 = place(avi, dir.path(), QStringLiteral("20210625_140000.avi"));
        QThread::msleep(30);
        const QString p3 = place(flv, dir.path(), QStringLiteral("20210625_150000.flv"));

        QWidget owner;
        QListWidget list;
        list.resize(910, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QList<VideoListItemWidget *> rows = VideoListBuilder::rebuild(&list, dir.path(), &owner);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(list.count(), 3);
        const QStringList order{p3, p2, p1};
        // Durations are cut like durationText: 1.5 s shows 00:00:01, 4.5 s 00:00:04, 2.5 s
        // 00:00:02, in row order newest first.
        const QStringList durations{"00:00:01", "00:00:04", "00:00:02"};
        for (int i = 0; i < 3; ++i) {
            // Each row is 48 pixels tall and opens on page 1, the display page; the rename test
            // shows page 0 is the edit.
            QCOMPARE(list.item(i)->sizeHint().height(), 48);
            auto *row = qobject_cast<VideoListItemWidget *>(list.itemWidget(list.item(i)));
            QCOMPARE(row, rows.at(i));
            QCOMPARE(row->fileInfo().absoluteFilePath(), order.at(i));
            const QFileInfo info(order.at(i));
            QCOMPARE(text(row, "label_name"), info.fileName());
            QCOMPARE(text(row, "label_size"), fileSizeText(info.size()));
            QCOMPARE(text(row, "label_date"),
                     VideoListItemWidget::creationTime(info).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            QCOMPARE(edit(row)->text(), info.baseName());
            QCOMPARE(pages(row)->currentIndex(), 1);
        }
        // Each duration reaches the screen when it arrives, with nothing else
        // to repaint the row.
        for (int i = 0; i < 3; ++i) {
            QTRY_COMPARE(text(rows.at(i), "label_time"), durations.at(i));
            QTRY_VERIFY_WITH_TIMEOUT(paintedAsShown(rows.at(i)->findChild<QLabel *>("label_time")), 2000);
        }

        // A second build replaces the rows instead of adding to them.
        QFile::remove(p2);
        // Run again on the same list after removing p2: 3 rows become 2, not 5.
        rows = VideoListBuilder::rebuild(&list, dir.path(), &owner);
        QCOMPARE(list.count(), 2);
        QCOMPARE(rows.size(), 2);
    }

    // A stale plain item is cleared and a null owner is accepted.
    void emptyFolderGivesNoRows()
    {
        QTemporaryDir dir;
        QListWidget list;
        list.addItem(QStringLiteral("stale"));
        QVERIFY(VideoListBuilder::rebuild(&list, dir.path(), nullptr).isEmpty());
        QCOMPARE(list.count(), 0);
    }

    // The 40 x's push the name past 240 pixels, so the label shows an elided form ending in U+2026
    // and keeps the full name as its tooltip.
    void longNameIsShortenedWithFullTooltip()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("a_recording_with_a_really_long_name_that_does_not_fit_%1.mp4")
                                 .arg(QString(40, QLatin1Char('x')));
        const QString path = place(mp4, dir.path(), name);
        VideoListItemWidget row;
        row.setFileInfo(QFileInfo(path));
        const QString shown = text(&row, "label_name");
        QVERIFY(shown != name);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(QFontMetrics(row.findChild<QLabel *>("label_name")->font()).horizontalAdvance(shown) <= 240);
        QCOMPARE(row.findChild<QLabel *>("label_name")->toolTip(), name);

        // After a rename the new name shows in full.
        rename(&row, QStringLiteral("short"));
        QCOMPARE(text(&row, "label_name"), QStringLiteral("short.mp4"));
    }

    // FakeShell records instead of opening. Rename shows page 0 with the base name selected,
    // Return moves the file, and the row then holds the new path.
    void renameMovesTheFileAndTheRowFollows()
    {
        FakeShell shell;
        QTemporaryDir dir;
        const QString old = place(mp4, dir.path(), QStringLiteral("20210625_133421.mp4"));
        VideoListItemWidget row;
        row.setFileInfo(QFileInfo(old));
        row.show();

        click(&row, "btn_rename");
        QCOMPARE(pages(&row)->currentIndex(), 0);
        QCOMPARE(edit(&row)->selectedText(), QStringLiteral("20210625_133421"));
        edit(&row)->setText(QStringLiteral("clip"));
        QTest::keyClick(edit(&row), Qt::Key_Return);

        const QString renamed = dir.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(QFile::exists(renamed));
        QVERIFY(!QFile::exists(old));
        QCOMPARE(pages(&row)->currentIndex(), 1);
        QCOMPARE(text(&row, "label_name"), QStringLiteral("clip.mp4"));
        QCOMPARE(row.fileInfo().absoluteFilePath(), renamed);

        // Play, show in folder and delete all act on the new file.
        QSignalSpy deleted(&row, &VideoListItemWidget::deleteMe);
        click(&row, "btn_play");
        click(&row, "btn_openFolder");
        click(&row, "btn_delete");
        // Play gets the file itself, open-folder its parent folder through the shell, and the
        // deleteMe signal carries the renamed file's info.
        QCOMPARE(shell.opened.value(0), QUrl::fromLocalFile(renamed));
        QCOMPARE(shell.opened.value(1), QUrl::fromLocalFile(dir.path()));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).value<QFileInfo>().absoluteFilePath(), renamed);
    }

    void refusedRenameKeepsTheRealFile_data()
    {
        QTest::addColumn<QString>("newText");
        QTest::addColumn<bool>("vanish");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("slash") << QStringLiteral("sub/clip") << false;
        QTest::newRow("name taken") << QStringLiteral("taken") << false;
        QTest::newRow("hidden name") << QStringLiteral(".clip") << false;
        QTest::newRow("blank name") << QStringLiteral("   ") << false;
        // 252 x's plus ".mp4" are 256 characters, one past the 255 a file name may have on common
        // Linux file systems.
        QTest::newRow("past the file-name limit") << QString(252, QLatin1Char('x')) << false;
        QTest::newRow("file gone meanwhile") << QStringLiteral("clip") << true;
    }
    // taken.mp4 holds the avi sample's bytes, so an overwrite by the mp4 would change them; every
    // refusal must also restore the label, the edit text and page 1.
    void refusedRenameKeepsTheRealFile()
    {
        QFETCH(QString, newText);
        QFETCH(bool, vanish);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        const QString old = place(mp4, dir.path(), QStringLiteral("20210625_133421.mp4"));
        const QString taken = place(avi, dir.path(), QStringLiteral("taken.mp4"));
        const QByteArray takenBytes = [&] {
            QFile f(taken);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        VideoListItemWidget row;
        row.setFileInfo(QFileInfo(old));
        if (vanish)
            QFile::remove(old);

        rename(&row, newText);

        QCOMPARE(QFile::exists(old), !vanish);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("clip.mp4"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("sub/clip.mp4"))));
        QFile f(taken);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), takenBytes);
        QCOMPARE(row.fileInfo().absoluteFilePath(), old);
        QCOMPARE(text(&row, "label_name"), QStringLiteral("20210625_133421.mp4"));
        QCOMPARE(edit(&row)->text(), QStringLiteral("20210625_133421"));
        QCOMPARE(pages(&row)->currentIndex(), 1);
    }

    void nameEditsKeepAllButTheLastExtension_data()
    {
        // The file, what the user types (empty: nothing, the box is just
        // left), and the file afterwards.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("left untouched, dots in the name") << "clip.v2.final.mp4" << QString() << "clip.v2.final.mp4";
        QTest::newRow("left untouched, a long name")
            << "a-recording-named-with-more-than-sixteen-characters.mp4" << QString()
            << "a-recording-named-with-more-than-sixteen-characters.mp4";
        QTest::newRow("a long new name is not cut") << "20210625_133421.mp4"
                                                    << "abcdefghijklmnopqrstuvwxyz"
                                                    << "abcdefghijklmnopqrstuvwxyz.mp4";
        QTest::newRow("dots kept in a new name") << "20210625_133421.flv"
                                                 << "take.2"
                                                 << "take.2.flv";
    }
    // The edit starts with all but the last extension ("clip.v2.final" for clip.v2.final.mp4);
    // Return with that text unchanged must leave the file as it was, and a typed "take.2" on a
    // .flv file gives take.2.flv.
    void nameEditsKeepAllButTheLastExtension()
    {
        QFETCH(QString, file);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QTemporaryDir dir;
        const QString old = place(mp4, dir.path(), file);
        VideoListItemWidget row;
        row.setFileInfo(QFileInfo(old));
        click(&row, "btn_rename");
        QCOMPARE(edit(&row)->text(), QFileInfo(file).completeBaseName());
        if (!typed.isEmpty()) {
            edit(&row)->selectAll();
            QTest::keyClicks(edit(&row), typed);
        }
        QTest::keyClick(edit(&row), Qt::Key_Return);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{after});
        QCOMPARE(row.fileInfo().fileName(), after);
        QCOMPARE(row.findChild<QLabel *>("label_name")->toolTip(), after);
        QCOMPARE(pages(&row)->currentIndex(), 1);
    }

    // The button only emits deleteMe; removing the file is VideoListBuilder::deleteRecording's
    // job.
    void deleteButtonOnlyAsks()
    {
        QTemporaryDir dir;
        const QString path = place(mp4, dir.path(), QStringLiteral("x.mp4"));
        VideoListItemWidget row;
        row.setFileInfo(QFileInfo(path));
        QSignalSpy deleted(&row, &VideoListItemWidget::deleteMe);
        click(&row, "btn_delete");
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).value<QFileInfo>().absoluteFilePath(), path);
        QVERIFY(QFile::exists(path));
    }

    void deleteRecordingRemovesFileAndRows()
    {
        QTemporaryDir dir;
        const QString keep = place(mp4, dir.path(), QStringLiteral("keep.mp4"));
        const QString gone = place(avi, dir.path(), QStringLiteral("gone.avi"));
        QListWidget list;
        VideoListBuilder::rebuild(&list, dir.path(), nullptr);
        QCOMPARE(list.count(), 2);

        // Only the deleted file's row goes; the remaining row still points at keep.mp4.
        QVERIFY(VideoListBuilder::deleteRecording(&list, QFileInfo(gone)));
        QVERIFY(!QFile::exists(gone));
        QCOMPARE(list.count(), 1);
        auto *left = qobject_cast<VideoListItemWidget *>(list.itemWidget(list.item(0)));
        QCOMPARE(left->fileInfo().absoluteFilePath(), keep);
    }

    void failedDeletionKeepsTheRow()
    {
        // A folder that looks like a recording cannot be removed as a file.
        QTemporaryDir dir;
        const QString stuck = dir.filePath(QStringLiteral("stuck.mp4"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("stuck.mp4/inner")));
        QListWidget list;
        auto *item = new QListWidgetItem(&list);
        auto *row = new VideoListItemWidget;
        row->setFileInfo(QFileInfo(stuck));
        list.setItemWidget(item, row);

        // Removal fails on a non-empty folder, so deleteRecording returns false and the row stays.
        QVERIFY(!VideoListBuilder::deleteRecording(&list, QFileInfo(stuck)));
        QVERIFY(QFileInfo(stuck).exists());
        QCOMPARE(list.count(), 1);
    }

    void withoutAFileManagerTheFolderOpens()
    {
        // The test world has no session bus, so nobody offers ShowItems.
        FakeShell shell;
        // Reports Started even without a file manager, because the parent folder is then opened
        // through the shell.
        QCOMPARE(DesktopShell::showInFolder(QStringLiteral("/some/where/x.mp4")), DesktopShell::Launch::Started);
        QCOMPARE(shell.opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/some/where"))}));
    }

    // Rebuilds start background reads of durations; waiting here keeps them from running past the
    // end of the test.
    void cleanupTestCase() { LoaddingFileInfoThread::waitForReaders(); }
};

QTEST_MAIN(VideoListTest)
#include "tst_videolist.moc"
