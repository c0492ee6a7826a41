// The handlers of the main window's four pages (welcome and agreement,
// installation folder, progress, done). Each is registered with the main
// window as the virtual window "install0" to "install3", takes the
// notifications of its page's controls and reaches the main window only
// through its owner link. The common part lives in the base: the page's
// number, the click and option-change notices, the minimise button and the
// close question. UI thread only (the progress page too: the
// download's events reach it through the main window's message queue).
#pragma once

#include "tqbase.h"

#include <DuiLib.h>

#include <memory>

class CTqInstallPageBase
    : public DuiLib::CNotifyPump
    , public TqBase
{
public:
    CTqInstallPageBase(DuiLib::CPaintManagerUI *pm, int index);

    // Binds the page's controls by name (the main window's controls exist).
    virtual void InitPage();
    // Command 1 (post a page command) goes on to the owner; nothing else.
    void OnPageCommand(int command, int a, int b) override;

protected:
    virtual void OnClick(DuiLib::TNotifyUI &msg);
    // An option of the page changed; nothing by default.
    virtual void OnSelectChanged(DuiLib::TNotifyUI &) { }
    // The close question over the dimmed main window; OK closes it.
    void AskClose();
    // Asks the main window to show a page (the progress page starts the installation).
    void ShowPage(int page);
    DuiLib::CControlUI *Find(const QString &name) const;

    DuiLib::CPaintManagerUI *m_pm;
    const int m_index;
    DuiLib::CControlUI *m_root = nullptr;
    DuiLib::CButtonUI *m_minBtn = nullptr;
    DuiLib::CButtonUI *m_closeBtn = nullptr;

private:
    // Gone with the page: tells AskClose that the window went while it asked.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};

// A page's handler with its number; the pages take over its constructor.
template <int Index>
class CTqInstallPage : public CTqInstallPageBase
{
public:
    explicit CTqInstallPage(DuiLib::CPaintManagerUI *pm)
        : CTqInstallPageBase(pm, Index)
    { }
};

// Welcome: install now, the agreement option and link, custom installation.
class CTqInstallPage0 : public CTqInstallPage<0>
{
public:
    using CTqInstallPage::CTqInstallPage;
    void InitPage() override;

protected:
    void OnClick(DuiLib::TNotifyUI &msg) override;
    void OnSelectChanged(DuiLib::TNotifyUI &msg) override;

    DuiLib::COptionUI *m_protocalOpt = nullptr;
    DuiLib::CButtonUI *m_installBtn = nullptr;
    DuiLib::CButtonUI *m_protocalBtn = nullptr;
    DuiLib::CButtonUI *m_customBtn = nullptr;
};

// The installation folder and the desktop-shortcut option.
class CTqInstallPage1 : public CTqInstallPage<1>
{
public:
    using CTqInstallPage::CTqInstallPage;
    void InitPage() override;

protected:
    void OnClick(DuiLib::TNotifyUI &msg) override;
    void OnSelectChanged(DuiLib::TNotifyUI &msg) override;

    DuiLib::CButtonUI *m_goBackBtn = nullptr;
    DuiLib::CButtonUI *m_installBtn = nullptr;
    DuiLib::COptionUI *m_desktopShortCutOpt = nullptr;
    DuiLib::COptionUI *m_addTaskbarOpt = nullptr;
    DuiLib::CLabelUI *m_pathLab = nullptr;
    DuiLib::CButtonUI *m_modifyBtn = nullptr;
    DuiLib::CControlUI *m_desktopShortCutLab = nullptr;
    DuiLib::CControlUI *m_quickStartLab = nullptr;
    DuiLib::CControlUI *m_installPathLab = nullptr;
    DuiLib::CControlUI *m_pathRoot = nullptr;
};

// Progress: the bar and its caption; the installation drives them.
class CTqInstallPage2 : public CTqInstallPage<2>
{
public:
    using CTqInstallPage::CTqInstallPage;
    void InitPage() override;
    // The caption with the value truncated toward zero and a percent sign;
    // the bar at the same whole number.
    void SetProgress(double value);

protected:
    DuiLib::CProgressUI *m_installPrg = nullptr;
    DuiLib::CLabelUI *m_installProgLab = nullptr;
};

// Done: "立即体验" closes the window at once.
class CTqInstallPage3 : public CTqInstallPage<3>
{
public:
    using CTqInstallPage::CTqInstallPage;
    void InitPage() override;

protected:
    void OnClick(DuiLib::TNotifyUI &msg) override;

    DuiLib::CButtonUI *m_completeBtn = nullptr;
};
