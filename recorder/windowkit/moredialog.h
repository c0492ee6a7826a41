#pragma once

#include "windowkit/basedialog.h"

#include <functional>

class QUrl;
namespace Ui {
class MoreDialog;
}

// The pop-up under the main window's more button: "联系客服" opens the stored
// customer-service address in the web browser, "关于" asks for the about box.
class MoreDialog : public BaseDialog
{
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit MoreDialog(QWidget *parent = nullptr);
    ~MoreDialog() override;

    QWidget *dragWidget() override;

    // Hands an address to the desktop (QDesktopServices by default); tests
    // put their own in. An empty opener restores the default.
    static void setUrlOpener(UrlOpener opener);
    // The customer-service address as it will be opened; an empty address
    // when the stored text is not an http or https address.
    static QUrl serviceUrl(const QString &stored);

signals:
    void AboutClick();

private slots:
    void on_btn_kf_clicked();
    void on_btn_about_clicked();

private:
    Ui::MoreDialog *ui;
};
