#pragma once

// The signals that end a session's programs (SIGTERM at a logout or a
// shut-down, SIGHUP when the terminal goes, SIGINT for Ctrl+C) as a Qt signal
// on the GUI thread, so the recorder ends as its own exit does instead of
// where it stands. The handler only writes the signal's number to a socket
// pair; a socket notifier reads it in the event loop. Nothing of Qt runs in
// the handler.

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Takes over the three signals for the rest of the process: from now on
    // they never end it, however many come and whenever. One object per
    // process.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Ends the reports only. The handler stays to the process's end (with
    // the socket pair it writes to): a signal while the program ends, after
    // the orderly exit has begun, must not cut it off with the signal's
    // status.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Starts reporting, in the event loop that runs next; a signal that came
    // before is reported then.
    void startReporting();

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
