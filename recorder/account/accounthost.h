#pragma once

// What the account windows need of the main window: its shade around their
// questions. The main window implements it (the account layer lies below the
// main window's, so it knows the window only through this).

class AccountHost
{
public:
    virtual void showShadowWindow() = 0;
    virtual void hideShadowWindow() = 0;

protected:
    ~AccountHost() = default;
};
