#pragma once

#include "TarnwickTypes.h"

#include <atomic>

// Single-producer, single-consumer queue of job records: a linked list with one placeholder node. The consumer
// end points at the placeholder, whose successor is the oldest job; the producer end points at the newest node.
class FJobQueue
{
public:
    FJobQueue() : head(new FNode), tail(head) {}
    ~FJobQueue()
    {
        while (FNode* Node = head)
        {
            head = Node->next.load(std::memory_order_relaxed);
            delete Node;
        }
    }
    FJobQueue(const FJobQueue&) = delete;
    FJobQueue& operator=(const FJobQueue&) = delete;

    // Producer: the node is complete before it is linked, so the consumer sees the whole record.
    void enqueue(const FFTPJobDataStruct& Job)
    {
        FNode* Node = new FNode{Job};
        tail->next.store(Node, std::memory_order_release);
        tail = Node;
    }

    // Consumer: moves the oldest record out; its node becomes the new placeholder.
    bool dequeue(FFTPJobDataStruct& OutJob)
    {
        FNode* Next = head->next.load(std::memory_order_acquire);
        if (!Next)
            return false;
        OutJob = std::move(Next->job);
        Next->job = FFTPJobDataStruct();
        delete head;
        head = Next;
        return true;
    }

    bool isEmpty() const { return head->next.load(std::memory_order_acquire) == nullptr; }

private:
    struct FNode
    {
        FFTPJobDataStruct job;
        std::atomic<FNode*> next{nullptr};
    };
    FNode* head; // consumer side only
    FNode* tail; // producer side only
};
