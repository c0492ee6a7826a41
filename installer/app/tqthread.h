// A worker thread with a task queue. The main window keeps one,
// CTqInstallThread, idle from its construction to its destruction. The worker
// waits on an event; Stop sets the stop flag under the event's lock and wakes
// it, so a stop at any moment ends the worker and the join returns.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct UNINSTALL_INFO
{
    QString first;
    QString second;
    std::function<void()> callback;
};

class CTqEvent
{
public:
    // Waits until the predicate holds (checked under the event's lock).
    template <typename Pred>
    void Wait(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, pred);
    }
    // Runs f under the event's lock, then wakes every waiter.
    template <typename F>
    void SignalAll(F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f();
        }
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_cond;
};

template <typename Task>
class CTqThread
{
public:
    // The worker runs this class's Run: a derived object is not complete yet
    // when it starts.
    CTqThread()
        : m_thread([this] { CTqThread::Run(); })
    { }
    virtual ~CTqThread() { Stop(); }
    CTqThread(const CTqThread &) = delete;
    CTqThread &operator=(const CTqThread &) = delete;

    void Stop()
    {
        m_event.SignalAll([this] { m_stop.store(true); });
        if (m_thread.joinable())
            m_thread.join();
    }

protected:
    virtual void Run()
    {
        for (;;) {
            if (m_stop.load())
                return;
            m_event.Wait([this] { return m_stop.load() || !queueEmpty(); });
            if (m_stop.load())
                return;
            while (!m_stop.load()) {
                Task task;
                {
                    std::lock_guard<std::mutex> lock(m_queueMutex);
                    if (m_queue.empty())
                        break;
                    task = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                HandleTask(task);
            }
        }
    }
    virtual void HandleTask(Task &task) = 0;

private:
    bool queueEmpty()
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        return m_queue.empty();
    }

    std::deque<Task> m_queue;
    std::mutex m_queueMutex;
    CTqEvent m_event;
    std::atomic<bool> m_stop{false};
    // Last: the worker starts once everything it uses exists.
    std::thread m_thread;
};

// The main window's idle worker: it receives no tasks.
class CTqInstallThread : public CTqThread<UNINSTALL_INFO>
{
public:
    ~CTqInstallThread() override { Stop(); }

protected:
    void HandleTask(UNINSTALL_INFO &) override { }

private:
    std::string m_text;
};
