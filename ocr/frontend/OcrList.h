#pragma once
// The recognition front end's singly linked list. Its merge sort is the one
// procedure below, not a library sort: the reading order of text blocks is
// decided by a comparator that is no strict ordering, and the order of the
// recognised text is what exactly this sort makes of it.
#include <cstdint>
#include <new>

template <class T>
class OcrList {
public:
    struct Node {
        T value;
        Node* next;
    };

    OcrList() = default;
    OcrList(const OcrList& other) { Assign(other); }
    OcrList& operator=(const OcrList& other)
    {
        Assign(other);
        return *this;
    }
    ~OcrList() { Clear(); }

    // Inserts a copy of item as element index (0 the head, count appends).
    // 0; 2 for index < 0 or > count; 4 when no node can be allocated. The
    // list is unchanged on 2 and 4.
    int Insert(int index, const T& item)
    {
        if (index < 0 || index > count)
            return 2;
        Node** link = &head;
        for (int i = 0; i < index; ++i)
            link = &(*link)->next;
        Node* node = new (std::nothrow) Node{item, *link};
        if (!node)
            return 4;
        *link = node;
        ++count;
        return 0;
    }

    void Clear()
    {
        while (head) {
            Node* next = head->next;
            delete head;
            head = next;
            --count;
        }
        count = 0;
    }

    // Clear, then a copy of every element of source in order; nothing when
    // source is this list.
    void Assign(const OcrList& source)
    {
        if (&source == this)
            return;
        Clear();
        Node** tail = &head;
        for (const Node* n = source.head; n; n = n->next) {
            Node* node = new (std::nothrow) Node{n->value, nullptr};
            if (!node)
                return;
            *tail = node;
            tail = &node->next;
            ++count;
        }
    }

    // Element index, or null outside 0..count-1.
    T* At(int index)
    {
        if (index < 0 || index >= count)
            return nullptr;
        Node* n = head;
        while (index-- > 0)
            n = n->next;
        return &n->value;
    }

    // Top-down merge sort of the nodes: the first run holds the first
    // ceil(n/2) elements; comparator(a, b) true puts a first. Stable with a
    // comparator that answers true for equal elements.
    template <class Compare>
    void Sort(Compare comparator)
    {
        head = SortRun(head, comparator);
    }

    // The merge step: while both runs have nodes, the first run's head goes
    // next when comparator(its head, the second's head), else the second's.
    template <class Compare>
    static Node* Merge(Node* first, Node* second, Compare comparator)
    {
        Node* merged = nullptr;
        Node** tail = &merged;
        while (first && second) {
            Node*& from = comparator(first->value, second->value) ? first : second;
            *tail = from;
            tail = &from->next;
            from = from->next;
        }
        *tail = first ? first : second;
        return merged;
    }

    int32_t count = 0;
    Node* head = nullptr;

private:
    template <class Compare>
    static Node* SortRun(Node* run, Compare& comparator)
    {
        if (!run || !run->next)
            return run;
        Node* slow = run;
        Node* fast = run->next;
        while (true) {
            fast = fast->next;
            if (!fast)
                break;
            fast = fast->next;
            slow = slow->next;
            if (!fast)
                break;
        }
        Node* second = slow->next;
        slow->next = nullptr;
        Node* first = SortRun(run, comparator);
        second = SortRun(second, comparator);
        return Merge(first, second, comparator);
    }
};
