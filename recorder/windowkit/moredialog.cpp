/*
 * Runs the pop-up under the more button: its help button opens the address stored under user/help,
 * read anew at each click, and its about button only emits AboutClick. Every address first passes
 * serviceUrl's http/https check, then goes to the one static opener shared by all instances or,
 * while that is empty, to QDesktopServices.
 */
#include "windowkit/moredialog.h"
#include "ui_moredialog.h"

#include "store/settingsstore.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

MoreDialog::UrlOpener &urlOpener()
{
    // One opener for the whole process, so a test's setUrlOpener reaches dialogs made both before
    // and after the call.
    static MoreDialog::UrlOpener opener;
    return opener;
}

} // namespace

MoreDialog::MoreDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::MoreDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
}

MoreDialog::~MoreDialog()
{
    delete ui;
}

QWidget *MoreDialog::dragWidget()
{
    return ui->widget_home;
}

void MoreDialog::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

QUrl MoreDialog::serviceUrl(const QString &stored)
{
    const QUrl url(stored, QUrl::TolerantMode);
    // Only web addresses: the stored text comes from the web service and must
    // not start local programs or open files through the desktop's handlers.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl();
    return url;
}

void MoreDialog::on_btn_kf_clicked()
{
    const QUrl url = serviceUrl(readIni(QStringLiteral("user/help")));
    if (url.isEmpty())
        return;
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

void MoreDialog::on_btn_about_clicked()
{
    emit AboutClick();
}
