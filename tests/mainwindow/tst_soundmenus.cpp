// The sound, quality and frame-rate menus of the main window with the
// scripted engine: the engine calls of each audio type in order, what is
// stored and restored at the next start, and the level meter.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "recording/recfloatwnd.h"
#include "scnlibdouble.h"
#include "store/settingsstore.h"
#include "windowkit/popmenuwidgetbase.h"

#include <QCameraInfo>
#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// Keeps only the four audio and video setting calls, in call order. rfind with position 0 is a
// starts-with test, so argument lists do not matter. Level reads and other calls are dropped so
// that expected lists can be compared exactly.
QStringList engineCalls()
{
    QStringList out;
    for (const std::string &call : ScnLibDouble::callTexts())
        if (call.rfind("ScnLib_RecordAudioSource", 0) == 0 || call.rfind("ScnLib_SetAudioSourceVolume", 0) == 0
            || call.rfind("ScnLib_SetVideoQuality", 0) == 0 || call.rfind("ScnLib_SetVideoFrameRate", 0) == 0)
            out << QString::fromStdString(call);
    return out;
}

} // namespace

class TestSoundMenus : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // recDir points into this folder, so nothing a test makes is left outside it.
    QTemporaryDir scratch;

    // Looks up a named form child of the current window as T; the window must already exist.
    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }

    // cameraMenu, voiceMenu, qualityMenu, frameRateMenu: built in that order.
    PopMenuWidgetBase *menu(int index)
    {
        // Direct children only, so menus owned by other widgets are not counted. The indexes above
        // depend on this order and count, so any other count stops the run.
        const auto menus = window->findChildren<PopMenuWidgetBase *>(QString(), Qt::FindDirectChildrenOnly);
        if (menus.size() != 4)
            qFatal("expected four pop-up menus, found %d", int(menus.size()));
        return menus.at(index);
    }

    QList<QSlider *> sliders()
    {
        // The two sliders on the main window and the float window's volume slider all show the
        // same level, so each check covers all three.
        return {w<QSlider>("verticalSlider"), w<QSlider>("verticalSlider_2"), topLevel<recFloatWnd>()->volumeSlider()};
    }

    QString micStyle() { return w<QPushButton>("btn_rec_mic")->styleSheet(); }

private slots:
    void init()
    {
        QVERIFY(scratch.isValid());
        // The double's scripted returns and its call log start empty, and with no settings file
        // every stored key comes from the window itself.
        ScnLibDouble::reset();
        QFile::remove(appIniPath());
        writeIni("rec", "recDir", scratch.filePath("save"));
    }

    void cleanup()
    {
        // The window goes before the leftover top-level windows, such as the float window, are
        // deleted.
        window.reset();
        deleteLeftoverWindows();
    }

    void firstStart()
    {
        window.reset(new MainWindow());
        // A first start stores the defaults: audio type 0 and the recommended quality and
        // frame-rate rows. Their engine values, 23 and 30, are checked below.
        QCOMPARE(readIni("rec/recAudioType"), QString("0"));
        QCOMPARE(readIni("rec/recVideoQuality"), QString("高清（推荐）"));
        QCOMPARE(readIni("rec/recVideoFrameRate"), QString("30（推荐）"));
        QCOMPARE(w<QPushButton>("btn_hd")->text(), QString("高清"));
        QCOMPARE(w<QPushButton>("btn_fps")->text(), QString("帧率30"));
        // In a button's text "&&" shows a single '&'.
        QCOMPARE(w<QPushButton>("btn_rec_mic")->text(), QString("系统&&麦克风"));
        const QStringList calls = engineCalls();
        QVERIFY(calls.contains("ScnLib_SetVideoQuality(23)"));
        QVERIFY(calls.contains("ScnLib_SetVideoFrameRate(30)"));
        // The camera menu holds one row per camera the system lists, plus the off row last.
        QCOMPARE(menu(0)->count(), QCameraInfo::availableCameras().size() + 1); // the cameras, then "关"
        QCOMPARE(menu(1)->size(), QSize(144, 216));
        QCOMPARE(menu(2)->size(), QSize(144, 180));
        QCOMPARE(menu(3)->size(), QSize(144, 180));
        QCOMPARE(menu(1)->count(), 4);
        // With the camera off, the camera name label is hidden.
        QVERIFY(w<QLabel>("label_cameraName")->isHidden());
        QCOMPARE(w<QPushButton>("btn_rec_cam")->text(), QString("摄像头关"));
    }

    void audioType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("closed");
        // Type 0 turns both sources on before setting their volumes; types 1 to 3 set the volumes
        // first. Source 1 is the system sound and source 0 the microphone, as the meter test
        // shows.
        QTest::newRow("0 system and microphone")
            << 0
            << QStringList{"ScnLib_RecordAudioSource(1, 1)", "ScnLib_RecordAudioSource(0, 1)",
                           "ScnLib_SetAudioSourceVolume(1, 100)", "ScnLib_SetAudioSourceVolume(0, 100)"}
            << false;
        QTest::newRow("1 system only") << 1
                                       << QStringList{"ScnLib_SetAudioSourceVolume(1, 100)",
                                                      "ScnLib_SetAudioSourceVolume(0, 0)",
                                                      "ScnLib_RecordAudioSource(1, 1)",
                                                      "ScnLib_RecordAudioSource(0, 0)"}
                                       << false;
        QTest::newRow("2 microphone only")
            << 2
            << QStringList{"ScnLib_SetAudioSourceVolume(1, 0)", "ScnLib_SetAudioSourceVolume(0, 100)",
                           "ScnLib_RecordAudioSource(1, 0)", "ScnLib_RecordAudioSource(0, 1)"}
            << false;
        QTest::newRow("3 no sound") << 3
                                    << QStringList{"ScnLib_SetAudioSourceVolume(1, 0)",
                                                   "ScnLib_SetAudioSourceVolume(0, 0)",
                                                   "ScnLib_RecordAudioSource(1, 0)", "ScnLib_RecordAudioSource(0, 0)"}
                                    << true;
        // A type outside 0 to 3 makes no engine call, but it is still stored.
        QTest::newRow("7 outside") << 7 << QStringList{} << false;
    }

    void audioType()
    {
        QFETCH(int, type);
        QFETCH(QStringList, calls);
        QFETCH(bool, closed);
        window.reset(new MainWindow());
        // A level of 40 is scripted, and one meter tick copies it to all three sliders.
        ScnLibDouble::setReturn("ScnLib_GetAudioSourceVolumeLevel", 40);
        window->voiceTimeOut();
        for (QSlider *s : sliders())
            QCOMPARE(s->value(), 40);

        // The call log is cleared so that only this type's calls are compared.
        ScnLibDouble::clearCalls();
        window->setAudioType(type, false);
        QCOMPARE(engineCalls(), calls);
        QCOMPARE(readIni("rec/recAudioType"), QString::number(type));
        QCOMPARE(micStyle().contains("btn_sound_source_close.png"), closed);
        QCOMPARE(w<QPushButton>("btn_rec_mic2")->styleSheet().contains("btn_sound_source_close.png"), closed);
        // Type 3 zeroes the sliders at once; the other types leave 40 until the next tick.
        for (QSlider *s : sliders())
            QCOMPARE(s->value(), closed ? 0 : 40); // "no sound" drops all three at once
        // On the next tick types 3 and 7 read 0, while types 0 to 2 read the scripted 40 again.
        window->voiceTimeOut();
        for (QSlider *s : sliders())
            QCOMPARE(s->value(), (type == 3 || type == 7) ? 0 : 40);

        // Through the menu the type is applied once more, by its row's report.
        if (type >= 0 && type <= 3) {
            window->setAudioType(type == 0 ? 1 : 0, true); // another row current first
            ScnLibDouble::clearCalls();
            window->setAudioType(type, true);
            // The sequence appears twice in a row: for type 1, for example, the eight calls are
            // the four listed, then the same four again.
            QCOMPARE(engineCalls(), calls + calls);
        }
    }

    void meterReadsTheTypesSource_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("source");
        QTest::newRow("0 reads the microphone") << 0 << "0";
        QTest::newRow("1 reads the system sound") << 1 << "1";
        QTest::newRow("2 reads the microphone") << 2 << "0";
    }

    void meterReadsTheTypesSource()
    {
        QFETCH(int, type);
        QFETCH(QString, source);
        window.reset(new MainWindow());
        // Types 0 and 2 meter the microphone (source 0) and type 1 meters the system sound (source
        // 1). There is one read per tick.
        window->setAudioType(type, true);
        ScnLibDouble::setReturn("ScnLib_GetAudioSourceVolumeLevel", 55);
        ScnLibDouble::clearCalls();
        window->voiceTimeOut();
        const auto reads = ScnLibDouble::callTexts("ScnLib_GetAudioSourceVolumeLevel");
        QCOMPARE(int(reads.size()), 1);
        QCOMPARE(QString::fromStdString(reads.front()), QString("ScnLib_GetAudioSourceVolumeLevel(%1)").arg(source));
        for (QSlider *s : sliders())
            QCOMPARE(s->value(), 55);
        // A source that is not recorded shows no level.
        ScnLibDouble::setReturn("ScnLib_IsRecordAudioSource", 0);
        window->voiceTimeOut();
        for (QSlider *s : sliders())
            QCOMPARE(s->value(), 0);
    }

    void meterTicksOnItsOwn()
    {
        window.reset(new MainWindow());
        ScnLibDouble::setReturn("ScnLib_GetAudioSourceVolumeLevel", 33);
        // No tick is called here; the window's own timer moves the slider within two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(w<QSlider>("verticalSlider")->value(), 33, 2000);
        QCOMPARE(topLevel<recFloatWnd>()->volumeSlider()->value(), 33);
    }

    void voiceRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown");
        QTest::newRow("system only") << "仅系统" << 1 << "仅系统";
        QTest::newRow("microphone only") << "仅麦克风" << 2 << "仅麦克风";
        QTest::newRow("no sound") << "不录声音" << 3 << "不录声音";
    }

    void voiceRows()
    {
        QFETCH(QString, row);
        QFETCH(int, type);
        QFETCH(QString, shown);
        window.reset(new MainWindow());
        // Choosing a row by its text stores the matching type and sets the text of both sound
        // buttons.
        menu(1)->selectItem(row);
        QCOMPARE(readIni("rec/recAudioType"), QString::number(type));
        QCOMPARE(w<QPushButton>("btn_rec_mic")->text(), shown);
        QCOMPARE(w<QPushButton>("btn_rec_mic2")->text(), shown);
        // The next start applies the stored type and shows its row.
        window.reset();
        deleteLeftoverWindows();
        ScnLibDouble::clearCalls();
        window.reset(new MainWindow());
        QCOMPARE(w<QPushButton>("btn_rec_mic")->text(), shown);
        QCOMPARE(micStyle().contains("btn_sound_source_close.png"), type == 3);
        // At least one audio call at start shows the stored type was applied, not only displayed.
        QVERIFY(!engineCalls().isEmpty());
    }

    void qualityAndFrameRateRows_data()
    {
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("key");
        // Each quality row maps to one engine value: 超清 is 13, 高清 23, 标清 33. The button shows the
        // row text without the recommendation suffix.
        QTest::newRow("quality 超清") << 2 << "超清"
                                      << "超清"
                                      << "ScnLib_SetVideoQuality(13)"
                                      << "rec/recVideoQuality";
        QTest::newRow("quality 高清") << 2 << "高清（推荐）"
                                      << "高清"
                                      << "ScnLib_SetVideoQuality(23)"
                                      << "rec/recVideoQuality";
        QTest::newRow("quality 标清") << 2 << "标清"
                                      << "标清"
                                      << "ScnLib_SetVideoQuality(33)"
                                      << "rec/recVideoQuality";
        // Frame-rate rows pass their number to the engine; the button prefixes 帧率.
        QTest::newRow("fps 60") << 3 << "60"
                                << "帧率60"
                                << "ScnLib_SetVideoFrameRate(60)"
                                << "rec/recVideoFrameRate";
        QTest::newRow("fps 30") << 3 << "30（推荐）"
                                << "帧率30"
                                << "ScnLib_SetVideoFrameRate(30)"
                                << "rec/recVideoFrameRate";
        QTest::newRow("fps 24") << 3 << "24"
                                << "帧率24"
                                << "ScnLib_SetVideoFrameRate(24)"
                                << "rec/recVideoFrameRate";
    }

    void qualityAndFrameRateRows()
    {
        QFETCH(int, menuIndex);
        QFETCH(QString, row);
        QFETCH(QString, button);
        QFETCH(QString, call);
        QFETCH(QString, key);
        const char *buttonName = menuIndex == 2 ? "btn_hd" : "btn_fps";
        window.reset(new MainWindow());
        // Away from the row first, so choosing it is a change.
        const QString away = menuIndex == 2 ? (row == "标清" ? "超清" : "标清") : (row == "24" ? "60" : "24");
        menu(menuIndex)->selectItem(away);
        ScnLibDouble::clearCalls();
        menu(menuIndex)->selectItem(row);
        // The change makes exactly one of the filtered calls, with no audio calls mixed in.
        QCOMPARE(engineCalls(), QStringList{call});
        QCOMPARE(w<QPushButton>(buttonName)->text(), button);
        // The stored value is the full row text, suffix included.
        QCOMPARE(readIni(key), row);

        window.reset();
        deleteLeftoverWindows();
        ScnLibDouble::clearCalls();
        window.reset(new MainWindow());
        // On failure the message lists the calls that were made.
        QVERIFY2(engineCalls().contains(call), qPrintable(engineCalls().join(' ')));
        QCOMPARE(w<QPushButton>(buttonName)->text(), button);
    }

    // A stored text of no row: the engine keeps its own value, the button its form text.
    void unknownStoredText()
    {
        // Neither text matches a row, so the start sets no quality or frame rate.
        writeIni("rec", "recVideoQuality", "4K");
        writeIni("rec", "recVideoFrameRate", "120");
        window.reset(new MainWindow());
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SetVideoQuality"), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SetVideoFrameRate"), 0);
        // The buttons keep their form texts, 超清 and 帧率30, and the stored text is left as it was.
        QCOMPARE(w<QPushButton>("btn_hd")->text(), QString("超清"));
        QCOMPARE(w<QPushButton>("btn_fps")->text(), QString("帧率30"));
        QCOMPARE(readIni("rec/recVideoQuality"), QString("4K"));
    }

    void unknownStoredAudioType()
    {
        // 9 is outside 0 to 3, so the start makes no audio calls and keeps the stored 9.
        writeIni("rec", "recAudioType", "9");
        window.reset(new MainWindow());
        QCOMPARE(ScnLibDouble::callCount("ScnLib_RecordAudioSource"), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SetAudioSourceVolume"), 0);
        QCOMPARE(readIni("rec/recAudioType"), QString("9"));
    }

    void menusOpenAtTheirButtons()
    {
        window.reset(new MainWindow());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Each button is paired with its menu index; the camera menu, index 0, is not checked
        // here.
        const struct
        {
            const char *button;
            int menu;
        } cases[] = {{"btn_rec_mic", 1}, {"btn_hd", 2}, {"btn_fps", 3}};
        for (const auto &c : cases) {
            auto *button = w<QPushButton>(c.button);
            // Calls the slot named on_<button>_clicked by name, which works only if that slot is
            // known to the meta-object system.
            QMetaObject::invokeMethod(window.get(), QByteArray("on_").append(c.button).append("_clicked").constData());
            QVERIFY(menu(c.menu)->isVisible());
            // A menu opens at its button's global top-left corner plus (100, 10).
            QCOMPARE(menu(c.menu)->pos(), button->mapToGlobal(QPoint(0, 0)) + QPoint(100, 10));
            menu(c.menu)->hide();
        }
    }
};

QTEST_MAIN(TestSoundMenus)
#include "tst_soundmenus.moc"
