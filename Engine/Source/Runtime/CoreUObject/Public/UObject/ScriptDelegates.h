#pragma once

#include "UObject/WeakObjectPtr.h"

#include <functional>
#include <memory>
#include <vector>

// One bound handler of a dynamic event: the object it belongs to and what to call with the parameter block.
struct FScriptDelegateBinding
{
    FWeakObjectPtr Object;
    FName FunctionName;
    std::function<void(void* Params)> Call;
};

// A dynamic multicast event: handlers added and removed by scripts, broadcast with a parameter block.
class FMulticastScriptDelegate
{
public:
    void AddBinding(UObject* Object, FName FunctionName, std::function<void(void* Params)> Call);
    void RemoveBinding(const UObject* Object, FName FunctionName);
    void RemoveAll(const UObject* Object);
    void Clear() { Bindings.clear(); }
    bool IsBound() const { return !Bindings.empty(); }
    int32 NumBindings() const { return static_cast<int32>(Bindings.size()); }

private:
    friend void multicastScriptBroadcast(const FMulticastScriptDelegate& Event, void* Params);
    std::vector<FScriptDelegateBinding> Bindings;
};

// Calls every handler in binding order on the calling thread; a handler whose object is gone is skipped.
void multicastScriptBroadcast(const FMulticastScriptDelegate& Event, void* Params);

// A typed dynamic multicast event. Params is the parameter block, laid out in signature order.
template <typename Params>
class TDynamicMulticastDelegate : public FMulticastScriptDelegate
{
public:
    using FParams = Params;

    // Binds a native handler that reads the block.
    template <typename Handler>
    void AddDynamic(UObject* Object, FName FunctionName, Handler&& Call)
    {
        AddBinding(Object, FunctionName,
                   [Call = std::forward<Handler>(Call)](void* Block) mutable { Call(*static_cast<Params*>(Block)); });
    }

    void BroadcastBlock(Params& Block) const { multicastScriptBroadcast(*this, &Block); }
};

// Declares an event type FName with its parameter block FName::FParams.
#define DECLARE_DYNAMIC_MULTICAST_EVENT(EventName, ...)                                                            \
    struct EventName##_Params                                                                                      \
    {                                                                                                              \
        __VA_ARGS__                                                                                                \
    };                                                                                                             \
    class EventName : public TDynamicMulticastDelegate<EventName##_Params>                                         \
    {                                                                                                              \
    public:                                                                                                        \
        template <typename... Args>                                                                                \
        void Broadcast(Args&&... Arguments) const                                                                  \
        {                                                                                                          \
            EventName##_Params Block{std::forward<Args>(Arguments)...};                                            \
            BroadcastBlock(Block);                                                                                 \
        }                                                                                                          \
    };
