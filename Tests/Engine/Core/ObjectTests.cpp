#include "Async/TaskGraph.h"
#include "EngineTestSupport.h"
#include "HAL/Runnable.h"
#include "UObject/Class.h"
#include "UObject/ScriptDelegates.h"

#include <chrono>
#include <thread>

namespace
{
class UTestHolder : public UObject
{
    DECLARE_ENGINE_CLASS(UTestHolder, UObject)
public:
    explicit UTestHolder(const FObjectInitializer& Initializer) : UObject(Initializer) {}
    static void AddReferencedObjects(UObject* This, FReferenceCollector& Collector)
    {
        Collector.AddReferencedObject(static_cast<UTestHolder*>(This)->Held);
    }
    UObject* Held = nullptr;
};
IMPLEMENT_ENGINE_CLASS(UTestHolder, "/Script/Tests", CLASS_None)

DECLARE_DYNAMIC_MULTICAST_EVENT(FTestEvent, int32 Value; FString Text;)
} // namespace

class ObjectTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

TEST_F(ObjectTests, GarbageCollectionFollowsRootsAndReferences)
{
    UTestHolder* Root = NewObject<UTestHolder>(GetTransientPackage());
    UTestHolder* Child = NewObject<UTestHolder>(GetTransientPackage());
    UTestHolder* Loose = NewObject<UTestHolder>(GetTransientPackage());
    Root->AddToRoot();
    Root->Held = Child;
    const FWeakObjectPtr WeakChild(Child), WeakLoose(Loose);

    collectGarbage();
    EXPECT_TRUE(WeakChild.IsValid());
    EXPECT_FALSE(WeakLoose.IsValid());

    Root->RemoveFromRoot();
    collectGarbage();
    EXPECT_FALSE(WeakChild.IsValid());
    // A new object in the freed slot is not mistaken for the old one.
    UTestHolder* Fresh = NewObject<UTestHolder>(GetTransientPackage());
    EXPECT_FALSE(WeakChild.IsValid());
    EXPECT_TRUE(FWeakObjectPtr(Fresh).IsValid());
}

TEST_F(ObjectTests, BroadcastRunsHandlersInOrderAndSkipsDestroyedObjects)
{
    TStrongObjectPtr<UTestHolder> First(NewObject<UTestHolder>(GetTransientPackage()));
    UTestHolder* Gone = NewObject<UTestHolder>(GetTransientPackage());
    TStrongObjectPtr<UTestHolder> Last(NewObject<UTestHolder>(GetTransientPackage()));
    FTestEvent Event;
    TArray<FString> Calls;
    Event.AddDynamic(First.Get(), FName(TEXT("A")), [&](const FTestEvent::FParams& P) { Calls.Add(FString(TEXT("first ")) + P.Text); });
    Event.AddDynamic(Gone, FName(TEXT("B")), [&](const FTestEvent::FParams&) { Calls.Add(TEXT("gone")); });
    Event.AddDynamic(Last.Get(), FName(TEXT("C")), [&](const FTestEvent::FParams& P) { Calls.Add(FString::FromInt(P.Value)); });
    collectGarbage();
    Event.Broadcast(7, FString(TEXT("x")));
    EXPECT_EQ(Calls, (TArray<FString>{TEXT("first x"), TEXT("7")}));

    Event.RemoveBinding(First.Get(), FName(TEXT("A")));
    Calls.Reset();
    Event.Broadcast(8, FString());
    EXPECT_EQ(Calls, (TArray<FString>{TEXT("8")}));
}

TEST_F(ObjectTests, GameThreadTasksRunOnceInPostingOrder)
{
    TArray<int32> Order;
    std::thread Poster([&Order] {
        for (int32 I = 0; I < 100; ++I)
            runOnGameThread(ENamedThreads::GameThread, [&Order, I] { Order.Add(I); });
    });
    Poster.join();
    ASSERT_TRUE(pumpUntil([&] { return Order.Num() == 100; }));
    for (int32 I = 0; I < 100; ++I)
        EXPECT_EQ(Order[I], I);
    EXPECT_TRUE(isInGameThread());
}

TEST_F(ObjectTests, WakeSignalRemembersAnEarlierTrigger)
{
    FWakeSignal Signal;
    Signal.trigger();
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Signal.wait(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(4));
    EXPECT_FALSE(Signal.wait(1));
}
