#ifndef VORNHTTPIDLELIST_H
#define VORNHTTPIDLELIST_H

#include <functional>

class QObject;

// The connections that wait for a request, the longest waiting first. A
// full connection table closes the first to make room for a new client, so
// the order is kept as connections come and go, each step a few pointers
// written inline: every request leaves and joins it, and no step walks it.
class VornHttpIdleList
{
public:
    // A connection's place: on the list while it waits for a request.
    class Place
    {
    public:
        explicit Place(QObject* owner) : m_owner(owner) {}
        ~Place() { leave(); }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        // The list to stand on from now whenever the owner waits; null
        // keeps it off for good.
        void attach(VornHttpIdleList* list)
        {
            leave();
            m_list = list;
        }
        // Waits from now: to the back of the list.
        void join()
        {
            if (m_list)
                m_list->moveToBack(*this);
        }
        void leave()
        {
            if (m_waiting)
                m_list->unlink(*this);
        }
        bool isWaiting() const { return m_waiting; }

    private:
        friend class VornHttpIdleList;

        QObject* const m_owner;
        VornHttpIdleList* m_list = nullptr;
        Place* m_previous = nullptr;
        Place* m_next = nullptr;
        bool m_waiting = false;
    };

    // Called, while watching, when the list turns empty or stops being so.
    using Watch = std::function<void(bool anyWaiting)>;

    VornHttpIdleList() = default;
    VornHttpIdleList(const VornHttpIdleList&) = delete;
    VornHttpIdleList& operator=(const VornHttpIdleList&) = delete;

    void setWatch(Watch watch)
    {
        m_watch = std::move(watch);
        m_watching = m_watching && m_watch;
    }
    // A lone client turns the list with each request: the watch is asked
    // only while someone cares.
    void setWatching(bool on) { m_watching = on && m_watch; }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The owner of the place that has waited longest; null when none waits.
    QObject* first() const { return m_first ? m_first->m_owner : nullptr; }

private:
    void moveToBack(Place& place)
    {
        if (place.m_waiting) {
            if (&place == m_last)
                return;
            unlink(place);
        }
        place.m_previous = m_last;
        place.m_next = nullptr;
        (m_last ? m_last->m_next : m_first) = &place;
        m_last = &place;
        place.m_waiting = true;
        if (++m_size == 1 && m_watching)
            m_watch(true);
    }

    void unlink(Place& place)
    {
        (place.m_previous ? place.m_previous->m_next : m_first) = place.m_next;
        (place.m_next ? place.m_next->m_previous : m_last) = place.m_previous;
        place.m_previous = nullptr;
        place.m_next = nullptr;
        place.m_waiting = false;
        if (--m_size == 0 && m_watching)
            m_watch(false);
    }

    Place* m_first = nullptr;
    Place* m_last = nullptr;
    int m_size = 0;
    Watch m_watch;
    bool m_watching = false;
};

#endif
