// The tool's one window: its X11 id is stored as wnd/vshwnd, and it takes
// the recorder's messages (drawing, video cutting, exit). GUI thread.
#pragma once

#include "toolprogram.h"

#include <QPointer>
#include <QWidget>

class CutVideoDialog;
class DrawingSession;

class ToolWindow : public QWidget
{
    Q_OBJECT

public:
    ToolWindow();

    DrawingSession *drawing() const { return m_drawing; }

private:
    void handle(quint32 message, const ToolMessageReceiver::Sender &sender);

    ToolMessageReceiver *m_receiver = nullptr;
    DrawingSession *m_drawing = nullptr;
    QPointer<CutVideoDialog> m_cutDialog;
};
