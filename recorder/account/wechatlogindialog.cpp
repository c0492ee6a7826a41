// The QR-code login dialog (see wechatlogindialog.h).
#include "account/wechatlogindialog.h"

#include "account/netcommon.h"
#include "account/qhttpnetrequest.h"
#include "account/userinfomanage.h"
#include "account/webservice.h"
#include "store/settingsstore.h"
#include "ui_wechatlogindialog.h"
#include "windowkit/textfit.h"

#include <QImageReader>
#include <QPixmap>
#include <QTimer>

namespace {

// The largest QR picture taken, per side (16 MB once decoded).
constexpr int kMaxCodeSide = 2048;

} // namespace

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
    httpRequest->SetParams(webServiceHttpBase() + QStringLiteral("/v1/user/getVxLoginQrcode"), NetCommon::kAppId,
                           installChannel());
    httpRequest->start();

    ui->widget_failed->hide();
    ui->widget_login->show();
    connect(loadingTimer, &QTimer::timeout, this, &WechatLoginDialog::CheckLoginState);
    loadingTimer->start(50);
    ui->widget_merquontips->show();
    // The links' widths were made for the Windows UI font.
    fitWidthToText(ui->btn_refrash);
    fitWidthToText(ui->btn_onlinehelp);
}

WechatLoginDialog::~WechatLoginDialog()
{
    loadingTimer->stop();
    delete loadingTimer;
    delete httpRequest; // ends its poll
    delete ui;
}

QWidget *WechatLoginDialog::dragWidget()
{
    return ui->widget;
}

void WechatLoginDialog::on_btn_close_clicked()
{
    reject();
}

void WechatLoginDialog::on_btn_refrash_clicked()
{
    ui->widget_failed->hide();
    ui->widget_login->show();
    httpRequest->start();
}

void WechatLoginDialog::on_btn_retry_clicked()
{
    on_btn_refrash_clicked();
}

void WechatLoginDialog::on_btn_onlinehelp_clicked()
{
    close();
    emit ShowOxtideSignal();
}

void WechatLoginDialog::CheckLoginState()
{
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
    QImage image;
    if (result) {
        QImageReader reader(filepath);
        // The size is read before the pixels: a small file can describe a
        // picture of gigabytes, and a code shown at 268 px needs no more.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= kMaxCodeSide && size.height() <= kMaxCodeSide)
            image = reader.read();
    }
    ui->widget_login->hide();
    if (image.isNull()) {
        ui->widget_failed->show();
        return;
    }
    ui->img_qrcode->setPixmap(
        QPixmap::fromImage(image).scaled(ui->img_qrcode->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ui->img_qrcode->show();
    ui->widget_failed->hide();
}

void WechatLoginDialog::LoginSuccessSlot(const QString &token)
{
    writeIni(QStringLiteral("user"), QStringLiteral("token"), token);
    writeIni(QStringLiteral("user"), QStringLiteral("oxtideToken"), QString());
    emit StartGetUserInfoSignal();
}

void WechatLoginDialog::StartGetUserInfoSlot()
{
    loadingTimer->stop();
    UserInfoManage *manager = UserInfoManage::GetInstance();
    if (!manager)
        return;
    // A second scan after a refresh must not add a second connection.
    connect(manager, &UserInfoManage::GetUserInfoResultSignal, this, &WechatLoginDialog::GetUserInfoSlot,
            Qt::UniqueConnection);
    manager->Refresh();
}

void WechatLoginDialog::GetUserInfoSlot(bool result)
{
    if (result) {
        emit LoginSuccessSignal();
        accept();
    } else {
        writeIni(QStringLiteral("user"), QStringLiteral("token"), QString());
    }
}
