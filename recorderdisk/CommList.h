#pragma once

// The linked lists in which the recorder disk reader hands out its results.
// The caller makes the empty list object itself and passes its address; the
// library allocates the nodes and appends them at the tail. Nodes are freed
// by the library's DR_Free* functions, or by the list's destructor.

#include <cstdint>
#include <new>

template <typename T> struct CCommNode
{
    T data;
    CCommNode* next;
    CCommNode* prev;
};

template <typename T> class CCommList
{
public:
    using Node = CCommNode<T>;

    CCommList() = default;
    virtual ~CCommList() { Clear(); }
    CCommList(const CCommList&) = delete;
    CCommList& operator=(const CCommList&) = delete;

    // Appends a copy of the value; false (and the list unchanged) when no
    // node can be allocated.
    bool Append(const T& value)
    {
        Node* node = new (std::nothrow) Node{value, nullptr, tail};
        if (node == nullptr) return false;
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return true;
    }

    // Frees every node and empties the list.
    void Clear()
    {
        Node* node = head;
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = nullptr;
        tail = nullptr;
        count = 0;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;
};
