// The light question box: a white variant of CTqMsgBox that draws a soft
// shadow frame around its content and can lay itself over its owner window
// (timer 269). Its skin, "TqWhiteMsgBox.xml" with its shadow image, lives
// beside the program in skin/, not in the skin archive. UI thread only.
#pragma once

#include "tqmsgbox.h"

#include <QRect>

class CTqWhiteMsgBox : public CTqObjectWnd
{
public:
    enum Result { ResultClosed = 0, ResultOk = 1, ResultCancel = 2 };
    // The timer that lays the box over its owner.
    static constexpr quintptr kOverlayTimer = 269;
    // The shadow frame's width on every side, unscaled.
    static constexpr int kShadowInset = 16;

    CTqWhiteMsgBox();
    int GetResult() const { return m_result; }
    QRect OwnerRect() const { return m_ownerRect; }
    void OnPageCommand(int, int, int) override { }

protected:
    void InitControls() override;
    void OnClick(DuiLib::TNotifyUI &msg) override;
    qintptr OnTimer(unsigned msg, quintptr timerId, qintptr lParam, bool &handled) override;
    void OnFinalMessage() override { delete this; }

private:
    friend int ShowWhiteMessageBox(QWidget *, const QString &, const QString &, const QString &, const QString &,
                                   const QString &, const QString &, quint32, quint32, bool, int);

    int m_result = ResultClosed;
    DuiLib::CVerticalLayoutUI *m_center = nullptr;
    TqQuestionControls m_controls;
    QRect m_ownerRect;
};

// Runs a light box over parent as ShowMessageBox runs its box, with tag set
// on the box first, and returns its Result.
int ShowWhiteMessageBox(QWidget *parent, const QString &caption, const QString &headline, const QString &message,
                        const QString &okText, const QString &cancelText, const QString &icon, quint32 style,
                        quint32 exStyle, bool showClose, int tag);
