#pragma once

// A capture-mode pop-up (full screen, region, game) in the pop-up list
// menu's look; with several monitors the full-screen and game rows open a
// monitor sub-menu, a hovered monitor is shaded, and a chosen one becomes
// the capture rectangle. The main window offers its modes through its own
// menus; nothing in the recorder opens this one. GUI thread.

#include "windowkit/basedialog.h"

class PopMenuWidgetBase;
class ShadowScreen;

namespace Ui {
class ScreenPopMenuWidget;
}

class ScreenPopMenuWidget : public BaseDialog
{
    Q_OBJECT

public:
    explicit ScreenPopMenuWidget(QWidget *parent = nullptr);
    ~ScreenPopMenuWidget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *dragWidget() override;

    // Modes: 0 full screen, 1 region, 2 game; other values change nothing.
    void setHoverLook(int mode);
    void setMode(int mode);
    void setModeByText(const QString &text);
    void resizeMenu(int width, int height);

    PopMenuWidgetBase *fullScreenMenu() const { return screenMenu; }
    PopMenuWidgetBase *gameMenu() const { return gameScreenMenu; }
    ShadowScreen *shade() const { return monitorShade; }

signals:
    void ItemClick(QString itemName);
    void ItemClick(int index);

public slots:
    void childItemClick(QString name);
    void childItemClickGame(QString name);
    void leaveSlot();
    void childWidgetEnterSlot(QString name);

private:
    void chooseMonitor(const QString &name, int mode, const QString &text);
    void openSubMenu(PopMenuWidgetBase *menu, QWidget *row);
    void choose(int mode, const QString &text);

    Ui::ScreenPopMenuWidget *ui;
    PopMenuWidgetBase *screenMenu = nullptr;
    PopMenuWidgetBase *gameScreenMenu = nullptr;
    bool constructing = false;
    ShadowScreen *monitorShade = nullptr;
};
