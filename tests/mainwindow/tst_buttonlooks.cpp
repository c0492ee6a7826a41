// The main window's texts on pictures stay readable in every state: the
// form's own style sheet, the button hovered and pressed, the text's pixels
// told apart from the picture under them.
#include <QFile>
#include <QPushButton>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The first style sheet of a form (its top widget's).
QString formStyleSheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("property")
            && xml.attributes().value("name") == QLatin1String("styleSheet")) {
            xml.readNextStartElement();
            return xml.readElementText();
        }
    }
    return QString();
}

// Pixels that differ clearly between the button with its text and without.
int textPixels(QPushButton &button, const QString &text)
{
    button.setText(text);
    const QImage with = button.grab().toImage();
    button.setText(QString());
    const QImage without = button.grab().toImage();
    button.setText(text);
    int count = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 150)
                ++count;
        }
    return count;
}

} // namespace

class TestButtonLooks : public QObject
{
    Q_OBJECT
private slots:
    void textReadableInEveryState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("start") << "btn_start" << QStringLiteral("开始") << QSize(160, 160);
    }
    void textReadableInEveryState()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const QString sheet =
            formStyleSheet(qEnvironmentVariable("CORRABEC_SOURCE_DIR") + "/recorder/recording/mainwindow.ui");
        QVERIFY(sheet.contains("#" + name + ":hover"));
        QWidget host;
        host.setStyleSheet(sheet);
        QPushButton button(&host);
        button.setObjectName(name);
        button.setFixedSize(size);
        host.resize(size);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        const int plain = textPixels(button, text);
        QVERIFY2(plain > 40, qPrintable(QString::number(plain)));
        button.setAttribute(Qt::WA_UnderMouse, true);
        const int hovered = textPixels(button, text);
        button.setDown(true);
        const int pressed = textPixels(button, text);
        // Each state shows at least half as much of the text as the plain one.
        QVERIFY2(hovered * 2 >= plain, qPrintable(QStringLiteral("hovered %1 of %2").arg(hovered).arg(plain)));
        QVERIFY2(pressed * 2 >= plain, qPrintable(QStringLiteral("pressed %1 of %2").arg(pressed).arg(plain)));
    }
};

QTEST_MAIN(TestButtonLooks)
#include "tst_buttonlooks.moc"
