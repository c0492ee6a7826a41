#pragma once

#include "basemainwindow.h"
#include "filegrowth.h"
#include "screenrect.h"

#include <QFileInfo>
#include <QMap>
#include <QString>

class QAction;
class QTimer;
class CommonNetRequest;
class CustomMenu;
class ShadowScreen;
class ShadowWindow;
class recFloatWnd;
class regionWnd;

namespace Ui {
class MainWindow;
}

class MainWindow : public BaseMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *dragWidget() override;
    QWidget *dropWidget() override;

    void showShadowWindow();
    void hideShadowWindow();
    void collapsePanel();
    void resizeWnd();
    void showRecordList(bool list);

    // Recording control.
    void pauseRecording();
    void resumeRecording();
    void setTimeLabels(const QString &text);
    int elapsedSeconds() const;

    // Capture modes.
    void setRecMode(const QString &mode);
    void setFullScreenMode(const QString &name);
    void setGameScreenMode(const QString &name);
    void runRegionPicker();
    qreal screenPixelRatio(int index) const;

    // The region-capture program; tests point it elsewhere.
    static QString regionPickerProgram();
    static void setRegionPickerProgram(const QString &path);

public slots:
    void on_btn_start_clicked();
    void on_btn_stop_clicked();
    void on_btn_pulse_clicked();
    void on_btn_resume_clicked();
    void pauseRecSlot();
    void resumeRecSlot();
    void stopRecSlot();
    void recTimeOut();
    void shortKeyStartStop();
    void shortKeyPauseResume();

    void RecMenuItemClick(const QString &mode);
    void screenItemToggled(bool checked);
    void screenItemFullScreenToggled(bool checked);
    void screenItemGameToggled(bool checked);
    void screenItemHovered();
    void hideScreenFullScreen();
    void hideScreenGame();
    void showScreenItem();
    void on_btn_rec_screen_clicked();

    void on_btn_min_clicked();
    void on_btn_reclist_clicked();
    void on_btn_dealvideo_clicked();
    void showMainWndSlot();
    void recListItemdelete(QFileInfo fileInfo);

private:
    void buildMonitors();
    void buildCaptureMenus();
    void restoreCaptureMode();
    void startEngine();
    void placeFloatWnd();
    void rebuildRecordList();
    QString recordingFilePath() const;

    Ui::MainWindow *ui = nullptr;
    QTimer *recTimer = nullptr;
    recFloatWnd *floatWnd = nullptr;
    ShadowWindow *shadowWindow = nullptr;
    regionWnd *regionWindow = nullptr;
    bool constructing = false;
    QTimer *timedEndTimer = nullptr;
    FileGrowth growth;
    CustomMenu *screenRectMenu = nullptr;
    CustomMenu *fullScreenMenu = nullptr;
    CustomMenu *gameMenu = nullptr;
    QAction *fullScreenAction = nullptr;
    QAction *gameAction = nullptr;
    QAction *regionAction = nullptr;
    QMap<QString, ShadowScreen *> shadowScreens;
    CommonNetRequest *reportRequest = nullptr;
    // True from the first step of a start to its end: the countdown runs a
    // nested event loop in which a second start could arrive.
    bool startInProgress = false;
};
