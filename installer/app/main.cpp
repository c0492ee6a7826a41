// The setup program: reads the screen DPI and the skin, runs the main window
// until it closes, and exits with status 0.
#include "skinresource.h"
#include "tqmainframe.h"
#include "tqutils.h"

#include "store/qttranslation.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The kit scales every window itself from the screen DPI.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("installer"));
    // Qt's own dialogs (the folder chooser) speak Chinese like the skin.
    const std::unique_ptr<QTranslator> translator = installQtTranslation();

    // The command line is read but changes nothing in the run.
    QByteArray line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + QByteArray(argv[i]);
    const QStringList tokens = line.isEmpty() ? QStringList() : SplitString(Utf8ToWide(line), QLatin1Char(' '));
    Q_UNUSED(tokens)

    SetGlobalDpi(GetScreenDpi());
    LoadSkinResource();
    CreateAndShowWindow<TqMainFrame>(nullptr, nullptr, true, QStringLiteral("Velmora"), {}, {}, 0x10CC0000, 0x100, true,
                                     0);
    return 0;
}
