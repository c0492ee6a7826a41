// The scripted engine double that the recorder's tests use: call log and scripts.
#include "ScnLib.h"
#include "scnlibdouble.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestScnLibDouble : public QObject
{
    Q_OBJECT
private slots:
    // Resets the double before every test function, so the call log, scripted returns and
    // recording state from one test never reach the next; the defaults and counts checked below
    // rely on that fresh start.
    void init() { ScnLibDouble::reset(); }
    void logsCallsWithArguments();
    void scriptsAndDefaults();
    void createsFileOnStartWhenAsked();
};

void TestScnLibDouble::logsCallsWithArguments()
{
    ScnLib_LoadSettingsW(HKEY_CURRENT_USER, L"Software\\ruvedurozizar\\");
    ScnLib_SetVideoFrameRate(30.0);
    ScnLib_SetCursorEffectsColors(0xFF, 0xFF00, 0xFF0000, 0);
    ScnLib_SetLogoImageW(L"");
    // The expected log shows how arguments are printed: the registry key handle as "ptr", the
    // frame rate 30.0 as "30", each colour as eight hexadecimal digits, and strings quoted with
    // their backslashes kept.
    std::vector<std::string> expected = {
        "ScnLib_LoadSettingsW(ptr, \"Software\\ruvedurozizar\\\")", "ScnLib_SetVideoFrameRate(30)",
        "ScnLib_SetCursorEffectsColors(0x000000FF, 0x0000FF00, 0x00FF0000, 0x00000000)", "ScnLib_SetLogoImageW(\"\")"};
    QCOMPARE(ScnLibDouble::callTexts(), expected);
    QCOMPARE(ScnLibDouble::callCount("ScnLib_SetLogoImageW"), 1);
}

void TestScnLibDouble::scriptsAndDefaults()
{
    QCOMPARE(ScnLib_StartRecording(), 1);
    QCOMPARE(ScnLib_IsRecording(), 1);
    ScnLib_PauseRecording();
    QCOMPARE(ScnLib_IsPaused(), 1);
    ScnLib_StopRecording();
    QCOMPARE(ScnLib_IsRecording(), 0);

    // A queued return answers only the next call of that function, so the second start at 45 gets
    // the default 1 again. The volume level set just below answers the later call.
    ScnLibDouble::queueReturn("ScnLib_StartRecording", 0);
    ScnLibDouble::setReturn("ScnLib_GetAudioSourceVolumeLevel", 42);
    QCOMPARE(ScnLib_StartRecording(), 0);
    QCOMPARE(ScnLib_StartRecording(), 1);
    QCOMPARE(ScnLib_GetAudioSourceVolumeLevel(0), 42);

    wchar_t buf[SCNLIB_VIDEO_PATH_CHARS];
    ScnLib_SetVideoPathW(L"C:\\rec\\a.mp4");
    // The path is read back with forward slashes although it was set with backslashes, which is
    // what 51 compares against.
    ScnLib_GetVideoPathW(buf, 1);
    QCOMPARE(QString::fromWCharArray(buf), QString("C:/rec/a.mp4"));
    ScnLibDouble::setRecTime(L"01:02:03");
    ScnLib_GetRecTimeW(buf);
    QCOMPARE(QString::fromWCharArray(buf), QString("01:02:03"));

    uint32_t h, t, l, r;
    ScnLibDouble::setCursorColorsOut(1, 2, 3, 4);
    ScnLib_GetCursorEffectsColors(&h, &t, &l, &r);
    QCOMPARE((std::vector<uint32_t>{h, t, l, r}), (std::vector<uint32_t>{1, 2, 3, 4}));
}

void TestScnLibDouble::createsFileOnStartWhenAsked()
{
    QTemporaryDir dir;
    QString path = dir.filePath("x.mp4");
    ScnLib_SetVideoPathW(path.toStdWString().c_str());
    ScnLib_StartRecording();
    // Without the create-on-start flag, a start changes the double's state only and writes nothing
    // to disk.
    QVERIFY(!QFile::exists(path));
    ScnLibDouble::setCreateFileOnStart(true);
    ScnLib_StartRecording();
    QVERIFY(QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestScnLibDouble)
#include "tst_scnlibdouble.moc"
