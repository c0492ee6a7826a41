// TerminationSignals: the handler and the socket pair it writes to, read on
// the GUI thread. The handler runs on whichever thread the kernel picks.
#include "startup/terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the notifier; open for the
// rest of the process once made.
int signalPair[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the code it interrupted. A
// full socket drops the byte, and a signal already waiting says enough.
void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPair[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPair) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls on other threads go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier = new QSocketNotifier(signalPair[1], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
}

// The socket pair is never closed: a handler running on another thread right
// now could otherwise write to a descriptor number given to something else.
// Unread signals fill its buffer, and the handler then drops them.
TerminationSignals::~TerminationSignals()
{
    delete m_notifier;
}

void TerminationSignals::startReporting()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void TerminationSignals::readSignal()
{
    // Signals that came together are one report, of the first.
    unsigned char byte = 0, first = 0;
    while (::read(signalPair[1], &byte, 1) == 1)
        if (!first)
            first = byte;
    if (first)
        emit received(first);
}
