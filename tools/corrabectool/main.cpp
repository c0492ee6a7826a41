// CorrabecTool: the drawing and video-cutting tool the recorder starts from
// the "tool" folder of its program folder. Stores its window's X11 id as
// wnd/vshwnd in APP.ini and acts on the recorder's messages (toolprogram.h).
#include "toolwindow.h"

#include <QApplication>
#include <QTextStream>
#include <QX11Info>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CorrabecTool"));
    // Its covers, window id and messages are X11's: without an X display the
    // tool could only linger unreachable.
    if (!QX11Info::isPlatformX11()) {
        QTextStream(stderr) << "CorrabecTool: needs an X11 display\n";
        return 1;
    }
    // The drawing covers close and open again; only the exit message ends the tool.
    app.setQuitOnLastWindowClosed(false);
    // The window only receives the recorder's messages (its id exists from
    // the constructor on); it is never mapped, so no taskbar lists it.
    ToolWindow window;
    return app.exec();
}
