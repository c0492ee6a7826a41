#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

// Reads one recording's duration off the GUI thread and reports it by
// getFileInfoSignal (queued, so it arrives on the GUI thread).
//
// The readers of a whole list share one bounded pool of threads (at most
// maxReaders() at once) instead of one thread per row; a request waits in the
// pool's queue until a thread is free. The request object lives on the GUI
// thread and may be deleted at any time: a reader already inside the MediaInfo
// library finishes, and its result then goes nowhere.
class LoaddingFileInfoThread : public QObject
{
    Q_OBJECT
public:
    explicit LoaddingFileInfoThread(QObject *parent = nullptr);
    ~LoaddingFileInfoThread() override;

    void setFileInfo(const QFileInfo &fileInfo);
    // Queues the read; call once.
    void start();

    // Upper bound of reader threads running at the same time.
    static int maxReaders();
    // Tests and shutdown: waits until every queued and running read is done.
    static void waitForReaders();

signals:
    // The file's duration in whole milliseconds (0 when it cannot be read).
    void getFileInfoSignal(qint64 size);

private:
    friend class DurationReaderPool;
    QString path;
    quint64 requestId = 0;
};
