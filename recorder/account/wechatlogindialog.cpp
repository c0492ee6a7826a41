// The QR-code login dialog (see wechatlogindialog.h).
#include "account/wechatlogindialog.h"

#include "account/codepicture.h"
#include "account/netcommon.h"
#include "account/qhttpnetrequest.h"
#include "account/userinfomanage.h"
#include "account/webservice.h"
#include "store/settingsstore.h"
#include "ui_wechatlogindialog.h"
#include "windowkit/textfit.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

// Neither the worker nor the loading timer has a parent; the destructor deletes both.
WechatLoginDialog::WechatLoginDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::WechatLoginDialog)
    , httpRequest(new QHttpNetRequest)
    , loadingTimer(new QTimer)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setShadow(true);
    connect(this, &WechatLoginDialog::StartGetUserInfoSignal, this, &WechatLoginDialog::StartGetUserInfoSlot);

    connect(httpRequest, &QHttpNetRequest::DownloadResultSignal, this, &WechatLoginDialog::DownloadResultSlot);
    connect(httpRequest, &QHttpNetRequest::LoginSuccessSignal, this, &WechatLoginDialog::LoginSuccessSlot);
    connect(httpRequest, &QHttpNetRequest::PollFailedSignal, this, &WechatLoginDialog::PollFailedSlot);
    httpRequest->SetParams(webServiceHttpBase() + QStringLiteral("/v1/user/getVxLoginQrcode"), NetCommon::kAppId,
                           installChannel());
    // The code is fetched as soon as the dialog is built, before it is shown, so the loading
    // animation covers the wait.
    httpRequest->start();

    // The dialog opens on the loading view; DownloadResultSlot then swaps in either the picture or
    // the failure overlay.
    ui->widget_failed->hide();
    ui->widget_login->show();
    // The overlay's text retries as its icon does.
    ui->label_failed->setCursor(Qt::PointingHandCursor);
    ui->label_failed->installEventFilter(this);
    connect(loadingTimer, &QTimer::timeout, this, &WechatLoginDialog::CheckLoginState);
    // With 50 ms per frame and 9 frames, the animation loops once every 450 ms.
    loadingTimer->start(50);
    ui->widget_merquontips->show();
    // The links' widths were made for the Windows UI font.
    fitWidthToText(ui->btn_refrash);
    fitWidthToText(ui->btn_onlinehelp);
}

WechatLoginDialog::~WechatLoginDialog()
{
    loadingTimer->stop();
    // Deleted explicitly because the timer has no parent.
    delete loadingTimer;
    delete httpRequest; // ends its poll
    delete ui;
}

QWidget *WechatLoginDialog::dragWidget()
{
    return ui->widget;
}

void WechatLoginDialog::done(int result)
{
    BaseDialog::done(result);
    // A request still waiting would hold the modal run, and so the caller,
    // until the service answered.
    httpRequest->Stop();
}

bool WechatLoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the text, as on a button: pressed and released on it.
    if (watched == ui->label_failed
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons fall through to the label unhandled.
        if (mouse->button() != Qt::LeftButton)
            return false;
        // As with a button, a release outside the label cancels the click, for example after
        // dragging off it.
        if (event->type() == QEvent::MouseButtonRelease && ui->label_failed->rect().contains(mouse->pos()))
            on_btn_retry_clicked();
        // Both halves of a left click are consumed, so the label never sees them.
        return true;
    }
    return BaseDialog::eventFilter(watched, event);
}

void WechatLoginDialog::on_btn_close_clicked()
{
    reject();
}

void WechatLoginDialog::on_btn_refrash_clicked()
{
    ui->widget_failed->hide();
    ui->widget_login->show();
    // A new start fetches a new description and picture; the login poll is only restarted once
    // that picture has downloaded.
    httpRequest->start();
}

void WechatLoginDialog::on_btn_retry_clicked()
{
    on_btn_refrash_clicked();
}

void WechatLoginDialog::on_btn_onlinehelp_clicked()
{
    // For a dialog that is shown, closing goes through reject and so through done(), which stops
    // the worker before the partner login is asked for.
    close();
    emit ShowOxtideSignal();
}

void WechatLoginDialog::CheckLoginState()
{
    // loadingFrame runs from 1 to 9 and wraps from 10 back to 1, so frames[loadingFrame - 1]
    // always indexes 0 to 8.
    if (loadingFrame > 9)
        loadingFrame = 1;
    static const char *const frames[] = {
        ":/Resources/gif/login_load/icon_login_load_001.png", ":/Resources/gif/login_load/icon_login_load_002.png",
        ":/Resources/gif/login_load/icon_login_load_003.png", ":/Resources/gif/login_load/icon_login_load_004.png",
        ":/Resources/gif/login_load/icon_login_load_005.png", ":/Resources/gif/login_load/icon_login_load_006.png",
        ":/Resources/gif/login_load/icon_login_load_007.png", ":/Resources/gif/login_load/icon_login_load_008.png",
        ":/Resources/gif/login_load/icon_login_load_009.png"};
    ui->img_loadding->setStyleSheet(
        QStringLiteral("#img_loadding{border-image: url(%1);}").arg(QLatin1String(frames[loadingFrame - 1])));
    ++loadingFrame;
}

void WechatLoginDialog::DownloadResultSlot(bool result, const QString &filepath)
{
    // Only a file that decodes as a picture is shown; anything else is said
    // to have failed, with the retry at hand, rather than left loading.
    const QImage image = result ? readCodePicture(filepath) : QImage();
    if (image.isNull()) {
        showFailure();
        return;
    }
    ui->widget_login->hide();
    ui->img_qrcode->setPixmap(
        QPixmap::fromImage(image).scaled(ui->img_qrcode->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ui->img_qrcode->show();
    // The overlay is hidden in case a retry replaced a failure that was on screen.
    ui->widget_failed->hide();
}

void WechatLoginDialog::PollFailedSlot()
{
    showFailure();
}

void WechatLoginDialog::showFailure()
{
    ui->widget_login->hide();
    ui->widget_failed->show();
}

void WechatLoginDialog::LoginSuccessSlot(const QString &token)
{
    // The scanned login's token is stored, and the other login's token key is emptied.
    writeIni(QStringLiteral("user"), QStringLiteral("token"), token);
    writeIni(QStringLiteral("user"), QStringLiteral("oxtideToken"), QString());
    // Sender and receiver are the same object in one thread, so StartGetUserInfoSlot runs at once,
    // inside this call.
    emit StartGetUserInfoSignal();
}

void WechatLoginDialog::StartGetUserInfoSlot()
{
    // The loading animation stops as soon as a token has arrived.
    loadingTimer->stop();
    UserInfoManage *manager = UserInfoManage::GetInstance();
    if (!manager)
        return;
    // A second scan after a refresh must not add a second connection.
    connect(manager, &UserInfoManage::GetUserInfoResultSignal, this, &WechatLoginDialog::GetUserInfoSlot,
            Qt::UniqueConnection);
    // Refresh starts the user request, whose StartSlot reads the token that was just written.
    manager->Refresh();
}

void WechatLoginDialog::GetUserInfoSlot(bool result)
{
    if (result) {
        // Listeners hear of the success while the dialog is still open; accept() then ends the
        // modal run.
        emit LoginSuccessSignal();
        accept();
    } else {
        // A token that cannot fetch the user information is not kept; the dialog stays open.
        writeIni(QStringLiteral("user"), QStringLiteral("token"), QString());
    }
}
