#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

// A lock for coroutines of one thread: operations take their turn in the
// order they asked. Everything that uses one runs on the same thread, so a
// queue of suspended coroutines is the whole lock.
//
//     const TurnQueue::Turn turn = co_await queue.take(this);
//     if (!turn)
//         co_return; // `this` was abandoned while it waited
class TurnQueue {
public:
    // Holds the lock for one operation, and hands it on when it goes.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept
            : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Turn& operator=(Turn&& other) noexcept {
            if (this != &other) {
                reset();
                m_queue = std::exchange(other.m_queue, nullptr);
            }
            return *this;
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { reset(); }

        explicit operator bool() const { return m_queue != nullptr; }

    private:
        friend class TurnQueue;
        explicit Turn(TurnQueue* queue)
            : m_queue(queue) {}
        void reset() {
            if (TurnQueue* queue = std::exchange(m_queue, nullptr))
                queue->release();
        }
        TurnQueue* m_queue = nullptr;
    };

    // What `co_await take(owner)` waits on. The flag lives on the heap, so
    // the awaiter may be copied freely. (It has a constructor: see the note
    // on awaiters in async/tasks.h.)
    class Awaiter {
    public:
        Awaiter(TurnQueue* queue, const void* owner)
            : m_queue(queue)
            , m_owner(owner) {}

        bool await_ready() { return m_queue->tryTake(); }
        void await_suspend(std::coroutine_handle<> h) {
            m_queue->m_waiters.push_back({h, m_owner, m_abandoned});
        }
        Turn await_resume() { return *m_abandoned ? Turn{} : Turn(m_queue); }

    private:
        TurnQueue* m_queue;
        const void* m_owner;
        std::shared_ptr<bool> m_abandoned = std::make_shared<bool>(false);
    };

    // Waits for the lock on behalf of `owner`; an empty Turn when `owner`
    // was abandoned meanwhile.
    Awaiter take(const void* owner) { return Awaiter(this, owner); }

    // An owner that goes away wakes its queued operations without the lock;
    // they return at once.
    void abandon(const void* owner) {
        std::vector<Waiter> gone;
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (it->owner == owner) {
                gone.push_back(*it);
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
        for (const Waiter& w : gone) {
            *w.abandoned = true;
            w.handle.resume();
        }
    }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        const void* owner;
        std::shared_ptr<bool> abandoned;
    };

    bool tryTake() {
        if (m_busy)
            return false;
        m_busy = true;
        return true;
    }

    // Hands the lock straight to the next waiter, so nobody can overtake it.
    void release() {
        if (m_waiters.empty()) {
            m_busy = false;
            return;
        }
        const Waiter next = m_waiters.front();
        m_waiters.pop_front();
        next.handle.resume();
    }

    bool m_busy = false;
    std::deque<Waiter> m_waiters;
};
