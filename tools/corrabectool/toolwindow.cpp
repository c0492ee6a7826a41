// The tool's window and its message handling. GUI thread.
#include "toolwindow.h"

#include "cutvideodialog.h"
#include "drawingoverlay.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

ToolWindow::ToolWindow()
{
    setWindowTitle(QStringLiteral("CorrabecTool"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Corrabec 画笔与视频剪辑工具"), this));
    m_drawing = new DrawingSession(this);

    const quint32 id = quint32(winId());
    m_receiver = new ToolMessageReceiver(id, this);
    connect(m_receiver, &ToolMessageReceiver::messageReceived, this, &ToolWindow::handle);
    writeIni(QStringLiteral("wnd"), QStringLiteral("vshwnd"), QString::number(id));
}

// A waiting recorder gets its reply once the message is handled: at once
// for the drawing tool, when the cutting window closes for video cutting.
void ToolWindow::handle(quint32 message, const ToolMessageReceiver::Sender &sender)
{
    switch (message) {
    case USER_MSG_PAINT:
        m_drawing->open();
        m_receiver->reply(sender);
        break;
    case USER_MSG_CUTVIDEO:
        if (m_cutDialog) { // already open, inside an earlier message's handling
            m_cutDialog->raise();
            m_cutDialog->activateWindow();
            m_receiver->reply(sender);
            break;
        }
        m_cutDialog = new CutVideoDialog;
        m_cutDialog->exec();
        delete m_cutDialog;
        m_receiver->reply(sender);
        break;
    case USER_MSG_EXIT:
        m_receiver->reply(sender);
        QApplication::quit();
        break;
    default: m_receiver->reply(sender); break;
    }
}
