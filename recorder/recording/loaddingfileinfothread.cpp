#include "recording/loaddingfileinfothread.h"

#include "recording/mediainfolibrary.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

// Lives on the GUI thread for the life of the application. Workers hand their
// result to it by a queued call carrying only a request number; it looks the
// request up, so a worker never touches an object that may have been deleted.
class DurationReaderPool : public QObject
{
public:
    static DurationReaderPool *instance()
    {
        if (!current())
            current() = new DurationReaderPool(QCoreApplication::instance());
        return current();
    }

    // The pool if one exists; none is made during the application's teardown.
    static QPointer<DurationReaderPool> &current()
    {
        static QPointer<DurationReaderPool> pool;
        return pool;
    }

    static int bound() { return qBound(2, QThread::idealThreadCount(), 4); }

    explicit DurationReaderPool(QObject *parent)
        : QObject(parent)
    {
        threads.setMaxThreadCount(bound());
    }

    ~DurationReaderPool() override
    {
        // Reads not yet begun are dropped; running ones end on their own,
        // never cut short inside the library.
        threads.clear();
        threads.waitForDone();
    }

    void submit(LoaddingFileInfoThread *request)
    {
        request->requestId = ++lastId;
        pending.insert(request->requestId, request);
        const quint64 id = request->requestId;
        const QString path = request->path;
        threads.start(QRunnable::create([this, id, path] {
            const qint64 ms = MediaInfoLibrary::durationMs(path);
            QMetaObject::invokeMethod(
                this, [this, id, ms] { deliver(id, ms); }, Qt::QueuedConnection);
        }));
    }

    void forget(quint64 id) { pending.remove(id); }

    void waitForDone() { threads.waitForDone(); }

private:
    void deliver(quint64 id, qint64 ms)
    {
        QPointer<LoaddingFileInfoThread> request = pending.take(id);
        if (request)
            emit request->getFileInfoSignal(ms);
    }

    QThreadPool threads;
    QHash<quint64, QPointer<LoaddingFileInfoThread>> pending;
    quint64 lastId = 0;
};

LoaddingFileInfoThread::LoaddingFileInfoThread(QObject *parent)
    : QObject(parent)
{ }

LoaddingFileInfoThread::~LoaddingFileInfoThread()
{
    if (requestId && DurationReaderPool::current())
        DurationReaderPool::current()->forget(requestId);
}

void LoaddingFileInfoThread::setFileInfo(const QFileInfo &fileInfo)
{
    // A plain string crosses to the worker; QFileInfo's shared cache is not
    // safe to use from two threads.
    path = fileInfo.absoluteFilePath();
}

void LoaddingFileInfoThread::start()
{
    if (!requestId)
        DurationReaderPool::instance()->submit(this);
}

int LoaddingFileInfoThread::maxReaders()
{
    return DurationReaderPool::bound();
}

void LoaddingFileInfoThread::waitForReaders()
{
    if (DurationReaderPool::current())
        DurationReaderPool::current()->waitForDone();
}
