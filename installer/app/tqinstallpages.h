// The handlers of the main window's four pages (welcome and agreement,
// installation folder, progress, done). Each is registered with the main
// window as the virtual window "install0" to "install3", takes the
// notifications of its page's controls and reaches the main window only
// through its owner link. The common part lives in the base: the minimise
// button and the close question. UI thread only.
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
    // The close question over the dimmed main window; OK closes it.
    void AskClose();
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

class CTqInstallPage0 : public CTqInstallPageBase
{
public:
    explicit CTqInstallPage0(DuiLib::CPaintManagerUI *pm)
        : CTqInstallPageBase(pm, 0)
    { }
};

class CTqInstallPage1 : public CTqInstallPageBase
{
public:
    explicit CTqInstallPage1(DuiLib::CPaintManagerUI *pm)
        : CTqInstallPageBase(pm, 1)
    { }
};

class CTqInstallPage2 : public CTqInstallPageBase
{
public:
    explicit CTqInstallPage2(DuiLib::CPaintManagerUI *pm)
        : CTqInstallPageBase(pm, 2)
    { }
};

class CTqInstallPage3 : public CTqInstallPageBase
{
public:
    explicit CTqInstallPage3(DuiLib::CPaintManagerUI *pm)
        : CTqInstallPageBase(pm, 3)
    { }
};
