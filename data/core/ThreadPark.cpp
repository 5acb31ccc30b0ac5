#include "ThreadPark.h"

#include "Spin.h"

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
    run(std::move(work), nullptr);
}

void ThreadPark::run(std::function<void()> work, std::function<void()> afterwards)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_idle == 0) {
        // The thread exists before the work is queued: a thread that cannot be made leaves
        // nothing behind. It waits for the mutex, then finds the work.
        m_makeThread([this] { serve(); }).detach();
        ++m_threads;
        ++m_idle;
    }
    m_work.push_back({std::move(work), std::move(afterwards)});
    m_queued.store(m_work.size(), std::memory_order_release);
    --m_idle;
    // A spinning thread takes the work without being told; a sleeping one is told after the
    // unlock, so that it does not wake to a held mutex.
    const bool tell = m_work.size() > m_spinning;
    lock.unlock();
    if (tell)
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
        Work next = std::move(m_work.front());
        m_work.pop_front();
        m_queued.store(m_work.size(), std::memory_order_release);
        lock.unlock();
        try {
            next.work();
        } catch (...) {
        }
        next.work = nullptr; // what the work held goes before the thread is counted idle
        lock.lock();
        ++m_idle;
        const bool look = m_work.empty(); // else the next work is taken at once
        if (look)
            ++m_spinning;
        lock.unlock();
        if (next.afterwards)
            next.afterwards();
        next.afterwards = nullptr;
        if (look)
            spinUntil([this] { return m_queued.load(std::memory_order_acquire) > 0; }, SpinBound);
        lock.lock();
        if (look)
            --m_spinning;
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
