#pragma once

// The main window: one class whose definition is split by concern, one file
// each (recording/mainwindow*.cpp):
//   mainwindow.cpp            construction and form
//   mainwindow_capture.cpp    capture modes
//   mainwindow_recording.cpp  recording control
//   mainwindow_videolist.cpp  recorded-video list
//   mainwindow_menus.cpp      sound, quality, frame-rate and camera menus
//   mainwindow_hotkeys.cpp    hotkeys and the tool program
//   mainwindow_timedend.cpp   timed end and exit
//   mainwindow_account.cpp    account hooks
//   mainwindow_settings.cpp   the settings dialog
// It lives on the GUI thread.

#include "account/accounthost.h"
#include "qhotkey.h"
#include "recording/recordingcontroller.h"
#include "recording/screenrect.h"
#include "toolprogram.h"
#include "windowkit/basemainwindow.h"
#include "windowkit/toplevelowner.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>

class QAction;
class QTimer;
class BaseDialog;
class CommonNetRequest;
class CameraWindow;
class HelpUrlRequest;
class MemberCenterDialog;
class UserInfoManage;
class CustomMenu;
class MessageBoxDialog;
class MoreDialog;
class PopMenuWidgetBase;
class ShadowScreen;
class ShadowWindow;
class recFloatWnd;
class regionWnd;

namespace Ui {
class MainWindow;
}

class MainWindow
    : public BaseMainWindow
    , public AccountHost
{
    Q_OBJECT

public:
    // Construction and form (mainwindow.cpp).
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *dragWidget() override;
    QWidget *dropWidget() override;

    void showShadowWindow() override;
    void hideShadowWindow() override;
    void collapsePanel();
    void resizeWnd();

    // Recorded-video list (mainwindow_videolist.cpp).
    void showRecordList(bool list);

    // Recording control (mainwindow_recording.cpp): the state and the engine
    // are the controller's; the window forwards to it and draws its signals.
    RecordingController *recordingController() const { return controller; }
    void pauseRecording();
    void resumeRecording();
    void setTimeLabels(const QString &text);
    int elapsedSeconds() const;

    // Capture modes (mainwindow_capture.cpp).
    void setRecMode(const QString &mode);
    void setFullScreenMode(const QString &name);
    void setGameScreenMode(const QString &name);
    void runRegionPicker();
    qreal screenPixelRatio(int index) const;

    // Sound, quality, frame-rate and camera menus (mainwindow_menus.cpp).
    void setAudioType(int type, bool selectMenuRow);

    // The region-capture program; tests point it elsewhere.
    static QString regionPickerProgram();
    static void setRegionPickerProgram(const QString &path);

    // Hotkeys and the tool program (mainwindow_hotkeys.cpp). Sends msg to
    // the tool's window; without ispost it returns once the tool has handled it.
    void SendMessageToExe(USER_MSG msg, bool ispost = false);
    // The tool program ("tool/CorrabecTool" in the program folder); tests
    // point it elsewhere.
    static QString toolProgram();
    static void setToolProgram(const QString &path);

    // Timed end and exit (mainwindow_timedend.cpp).
    void updateTimerButton();
    // The confirmed exit's steps without its question, for a session that
    // ends: the window closes, the tool program is told to end (and ended
    // when it cannot be told), the engine's settings are saved and the
    // webcam stops. A recording still running is finished when the window
    // is destroyed; a start still in its countdown records nothing.
    void exitProgram();

    // Account hooks (mainwindow_account.cpp): logged in while the login
    // button shows the portrait instead of its text.
    bool isLoggedIn() const;

signals:
    // Timed end and exit: relays the timed-recording dialog's OK to its store.
    void saveTimerParamSignal();

public slots:
    // Recording control (mainwindow_recording.cpp).
    void on_btn_start_clicked();
    void on_btn_stop_clicked();
    void on_btn_pulse_clicked();
    void on_btn_resume_clicked();
    void pauseRecSlot();
    void resumeRecSlot();
    void stopRecSlot();
    void recTimeOut();

    // Hotkeys and the tool program (mainwindow_hotkeys.cpp).
    void shortKeyStartStop();
    void shortKeyPauseResume();
    // The settings dialog stored a hotkey choice.
    void changeShortCutKeySlot();
    void on_btn_paint_clicked();
    void on_btn_paint2_clicked();
    void showPaintSlot();
    void on_btn_cutVideo_clicked();

    // Timed end and exit (mainwindow_timedend.cpp).
    void on_btn_rectimer_clicked();
    void timerGetUserInfoSlot();
    void userTimerOutSlot();
    void on_btn_close_clicked();

    // Capture modes (mainwindow_capture.cpp).
    void RecMenuItemClick(const QString &mode);
    void screenItemToggled(bool checked);
    void screenItemFullScreenToggled(bool checked);
    void screenItemGameToggled(bool checked);
    void screenItemHovered();
    void hideScreenFullScreen();
    void hideScreenGame();
    void showScreenItem();
    void on_btn_rec_screen_clicked();

    // Sound, quality, frame-rate and camera menus (mainwindow_menus.cpp).
    void VoiceMenuItemClick(const QString &itemName);
    void HDMenuItemClick(int index);
    void FPSMenuItemClick(int index);
    void CameraMenuItemClick(const QString &itemName);
    void closeCameraSlot();
    void voiceTimeOut();
    void on_btn_rec_mic_clicked();
    void on_btn_rec_mic2_clicked();
    void on_btn_hd_clicked();
    void on_btn_fps_clicked();
    void on_btn_rec_cam_clicked();
    void on_btn_rec_cam2_clicked();

    // Construction and form (mainwindow.cpp).
    void on_btn_min_clicked();
    void showMainWndSlot();
    // The more button's pop-up and the about box it leads to.
    void on_btn_more_clicked();
    void ShowAboutWnd();

    // Recorded-video list (mainwindow_videolist.cpp).
    void on_btn_reclist_clicked();
    void on_btn_dealvideo_clicked();
    void recListItemdelete(QFileInfo fileInfo);
    void recListItemNoPlayer(QFileInfo fileInfo);
    void recListItemNoFileManager(QFileInfo fileInfo);

    // The settings dialog (mainwindow_settings.cpp).
    void on_btn_settings_clicked();
    void on_btn_savepath_clicked();

    // Account hooks (mainwindow_account.cpp).
    void GetHelpUrlSlot(const QString &url);
    void ConfigFinishedSlot();
    void GetUserInfoResultSlot(bool result);
    void LoginSuccessSlot();
    void ExitLoginSlot();
    void ShowOxtideSlot();
    void on_btn_login_clicked();

private:
    void buildMonitors();                                        // mainwindow_capture.cpp
    void buildCaptureMenus();                                    // mainwindow_capture.cpp
    void restoreCaptureMode();                                   // mainwindow_capture.cpp
    void placeFloatWnd();                                        // mainwindow_recording.cpp
    void dockFloatWnd(const QRect &monitor);                     // mainwindow_recording.cpp
    QRect recordedArea() const;                                  // mainwindow_recording.cpp
    QString recordingFilePath() const;                           // mainwindow_recording.cpp
    void abandonStart(const QString &why);                       // mainwindow_recording.cpp
    void clearScreenForCapture();                                // mainwindow_recording.cpp
    void showFromMinimised();                                    // mainwindow_recording.cpp
    void connectController();                                    // mainwindow_recording.cpp
    void showRecordingState(RecordingController::State state);   // mainwindow_recording.cpp
    void showStop(const RecordingController::StopOutcome &stop); // mainwindow_recording.cpp
    void tellFailure(const QString &title, const QString &text); // mainwindow_recording.cpp
    bool placeClearOfRecording(BaseDialog *dialog);              // mainwindow_recording.cpp
    void sendRecordingReport(int seconds);                       // mainwindow_recording.cpp
    void rebuildRecordList();                                    // mainwindow_videolist.cpp
    void registerHotkeys();                                      // mainwindow_hotkeys.cpp
    void restartToolProgram();                                   // mainwindow_hotkeys.cpp
    void startToolIfNeeded();                                    // mainwindow_hotkeys.cpp
    void endToolProgram();                                       // mainwindow_hotkeys.cpp
    void buildSettingMenus();                                    // mainwindow_menus.cpp
    void restoreQualityAndFrameRate();                           // mainwindow_menus.cpp
    void openMenuAt(PopMenuWidgetBase *menu, QWidget *button);
    void setLevel(int level);
    void showCamera(const QString &description);

    // mainwindow_account.cpp
    void startConfigRequest();
    void endAccount();
    void accountPointerEntered(QObject *watched);

    // mainwindow_settings.cpp
    void runSettingsDialog(bool openSaveSection);

    // The parentless windows and objects below: floating bar, region frame,
    // shades, report request; freed by the destructor.
    TopLevelOwner topLevels;
    Ui::MainWindow *ui = nullptr;
    // The recording's state, the engine, the tick and the timed end; freed
    // last, so the engine shuts down after every window that used it.
    RecordingController *controller = nullptr;
    recFloatWnd *floatWnd = nullptr;
    // Docks the floating bar 5 s into a full-screen recording; each start
    // and stop ends the one before, so it never docks a later recording's bar.
    QTimer *floatDockTimer = nullptr;
    QRect floatDockScreen; // the monitor floatDockTimer docks the bar on
    ShadowWindow *shadowWindow = nullptr;
    MoreDialog *moreDialog = nullptr;
    regionWnd *regionWindow = nullptr;
    bool minimisedForRecording = false; // by the start under way, so a failed start shows it again
    // Notices told while recording that found no room beside it: shown at the stop.
    QList<QPointer<MessageBoxDialog>> noticesAfterStop;
    bool constructing = false;
    CustomMenu *screenRectMenu = nullptr;
    CustomMenu *fullScreenMenu = nullptr;
    CustomMenu *gameMenu = nullptr;
    QAction *fullScreenAction = nullptr;
    QAction *gameAction = nullptr;
    QAction *regionAction = nullptr;
    QMap<QString, ShadowScreen *> shadowScreens;
    CommonNetRequest *reportRequest = nullptr;
    PopMenuWidgetBase *cameraMenu = nullptr;
    PopMenuWidgetBase *voiceMenu = nullptr;
    PopMenuWidgetBase *qualityMenu = nullptr;
    PopMenuWidgetBase *frameRateMenu = nullptr;
    QTimer *voiceTimer = nullptr;
    CameraWindow *cameraWindow = nullptr;
    // The global hotkeys, unregistered when the window goes.
    std::unique_ptr<QHotkey> startStopHotkey;
    std::unique_ptr<QHotkey> pauseResumeHotkey;
    std::unique_ptr<QHotkey> paintHotkey;
    // The tool stayed silent through a message (stopped or hung): the next
    // use ends it and starts a fresh one.
    bool toolUnresponsive = false;
    // The tool this window started last, which its exit ends for certain.
    StartedProgram toolProcess;
    // True while the timed end's notice counts: a second end shows none.
    bool timedEndNoticeOpen = false;
    // Set by the exit: a start that comes back from its countdown stops there.
    bool exiting = false;
    // Account (mainwindow_account.cpp).
    UserInfoManage *userInfoManager = nullptr; // bound after the configuration reply
    MemberCenterDialog *memberCenterDialog = nullptr;
    QString helpUrl;
    HelpUrlRequest *helpUrlRequest = nullptr;
};
