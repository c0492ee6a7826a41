// A main window of the window kit whose content is one red panel, for the
// suites that look at the main window's base on a real X server.
#pragma once

#include "windowkit/basemainwindow.h"

#include <QVBoxLayout>

class PlainMainWindow : public BaseMainWindow
{
public:
    static constexpr QRgb ContentRed = 0xffc81e1e; // (200, 30, 30)

    PlainMainWindow()
    {
        setWindowTitle(QStringLiteral("Corrabec"));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        auto *panel = new QWidget;
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, QColor(ContentRed));
        panel->setPalette(palette);
        layout->addWidget(panel);
        setCentralWidget(central);
        resize(400, 300);
    }
    QWidget *dragWidget() override { return nullptr; }
    QWidget *dropWidget() override { return nullptr; }
};
