#include "ThreadPark.h"

#include <QObject>
#include <QThread>

ThreadPark::ThreadPark(ThreadMaker makeThread) : m_makeThread(std::move(makeThread))
{
    if (!m_makeThread)
        m_makeThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

ThreadPark& ThreadPark::shared()
{
    static ThreadPark* park = new ThreadPark; // its threads outlive main()
    return *park;
}

void ThreadPark::run(std::function<void()> work)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_idle == 0) {
        // The thread exists before the work is queued: a thread that cannot be made leaves
        // nothing behind. It waits for the mutex, then finds the work.
        m_makeThread([this] { serve(); }).detach();
        ++m_threads;
        ++m_idle;
    }
    m_work.push_back(std::move(work));
    --m_idle;
    lock.unlock(); // the thread told does not wake to a held mutex
    m_arrived.notify_one();
}

std::shared_ptr<void> ThreadPark::hold()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_holds;
    }
    // Made outside the lock: when the token cannot be allocated, its deleter runs at once,
    // and takes the lock.
    return std::shared_ptr<void>(nullptr, [this](void*) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_holds;
    });
}

std::size_t ThreadPark::busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads - m_idle + m_holds;
}

std::size_t ThreadPark::threads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

void ThreadPark::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_arrived.wait(lock, [&] { return !m_work.empty(); });
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        try {
            work();
        } catch (...) {
        }
        work = nullptr; // what the work held goes before the thread is counted idle
        lock.lock();
        ++m_idle;
    }
}

QObject* ThreadPark::eventContext()
{
    std::call_once(m_eventOnce, [this] {
        auto* thread = new QThread; // never ends, like the park's other threads
        thread->setObjectName(QStringLiteral("labelimport events"));
        thread->start();
        auto* context = new QObject;
        context->moveToThread(thread);
        m_eventContext = context;
    });
    return m_eventContext;
}
