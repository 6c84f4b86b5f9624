#include "Async/TaskGraph.h"
#include "EngineTestSupport.h"
#include "HAL/Runnable.h"
#include "UObject/Class.h"
#include "UObject/NameTypes.h"
#include "UObject/ScriptDelegates.h"

#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <unordered_set>
#include <vector>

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

// The loop collects garbage once an interval of game time has passed since its last collection, at the start of
// a frame, so that what the frame's tasks release is still there when the frame has run.
TEST_F(ObjectTests, EngineLoopCollectsGarbageOnceAnIntervalOfGameTimeHasPassed)
{
    const double Interval = FEngineLoop::GarbageCollectionIntervalSeconds;
    FEngineLoop::tick(Interval); // collects now; the next interval counts from here
    const FWeakObjectPtr Loose(NewObject<UTestHolder>(GetTransientPackage()));
    TStrongObjectPtr<UTestHolder> Kept(NewObject<UTestHolder>(GetTransientPackage()));
    FEngineLoop::tick(Interval / 2);
    FEngineLoop::tick(Interval / 2 - 0.5);
    EXPECT_TRUE(Loose.IsValid());
    FEngineLoop::tick(0.5);
    EXPECT_FALSE(Loose.IsValid());
    EXPECT_TRUE(FWeakObjectPtr(Kept.Get()).IsValid());

    const FWeakObjectPtr Released(Kept.Get());
    runOnGameThread(ENamedThreads::GameThread, [&Kept] { Kept.Reset(); });
    FEngineLoop::tick(Interval);
    EXPECT_TRUE(Released.IsValid());
    FEngineLoop::tick(Interval);
    EXPECT_FALSE(Released.IsValid());
}

TEST(NameTests, ANumberSuffixIsKeptApartFromTheText)
{
    struct FCase
    {
        const char* Text;
        // GetNumber: the suffix plus one, 0 where the whole text is the name's entry.
        int32 Number;
    };
    const FCase Cases[] = {
        {"Node_0", 1},          {"Node_12", 13},         {"Node_2147483646", 2147483647}, {"A_1_2", 3},
        {"Node_012", 0},        {"Node_", 0},            {"_5", 0},                       {"Node12", 0},
        {"Node_2147483647", 0}, {"Node_99999999999", 0}, {"Node_1x", 0},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        const FName Name(FString(Case.Text));
        EXPECT_EQ(Name.ToString().ToUtf8(), Case.Text);
        EXPECT_EQ(Name.GetNumber(), Case.Number);
        EXPECT_EQ(Name, FName(FString(Case.Text)));
    }
    EXPECT_EQ(FName(TEXT("NODE_7")), FName(FName(TEXT("Node")), 7));
    EXPECT_NE(FName(TEXT("Node_7")), FName(TEXT("Node_8")));
    EXPECT_NE(FName(TEXT("Node_7")), FName(TEXT("Node")));
    EXPECT_NE(FName(TEXT("Node_7")), FName(TEXT("Node_07")));
    EXPECT_FALSE(FName(TEXT("None_0")).IsNone());
}

TEST_F(ObjectTests, NumberedNamesAndObjectsAddNoNameTableEntries)
{
    const FName First(TEXT("Probe_0"));
    const int32 Entries = nameTableSize();
    for (int32 I = 1; I <= 1000; ++I)
        EXPECT_EQ(FName(FString::Printf(TEXT("Probe_%d"), I)).GetIndex(), First.GetIndex());
    EXPECT_EQ(nameTableSize(), Entries);

    TStrongObjectPtr<UTestHolder> Named(NewObject<UTestHolder>(GetTransientPackage()));
    const int32 AfterFirstObject = nameTableSize();
    for (int32 I = 0; I < 100; ++I)
        NewObject<UTestHolder>(GetTransientPackage());
    collectGarbage();
    EXPECT_EQ(nameTableSize(), AfterFirstObject);
    EXPECT_TRUE(Named->GetName().StartsWith(TEXT("TestHolder_"))) << Named->GetName().ToUtf8();
}

// A thread that makes an object under the scope guard stores it before any collection can look: the collection
// that starts meanwhile waits for the guard and then finds the object held. Which of the two runs first is up to
// the threads; the thread sanitizer build sees a collection that does not wait as a race on the holder.
TEST_F(ObjectTests, CollectionWaitsForAThreadMakingAnObject)
{
    TStrongObjectPtr<UTestHolder> Holder(NewObject<UTestHolder>(GetTransientPackage()));
    std::promise<void> Made, Store;
    std::thread Maker([&] {
        const FGCScopeGuard NoCollection;
        UTestHolder* Object = NewObject<UTestHolder>(GetTransientPackage());
        Made.set_value();
        Store.get_future().wait();
        Holder->Held = Object;
    });
    Made.get_future().wait();
    std::thread Collector([] { collectGarbage(); });
    Store.set_value();
    Collector.join();
    Maker.join();
    ASSERT_NE(Holder->Held, nullptr);
    EXPECT_TRUE(isObjectAlive(Holder->Held));
    Holder->Held = nullptr;
}

// The worker makes the client's resolver while the game thread makes nodes: objects made without a name on two
// threads at once each get a name of their own.
TEST_F(ObjectTests, ObjectsMadeWithoutANameOnTwoThreadsAtOnceGetDistinctNames)
{
    constexpr int32 PerThread = 20000;
    UPackage* Outer = GetTransientPackage();
    std::vector<FName> Names[2];
    std::latch Start(2);
    auto Make = [&](std::vector<FName>& Made) {
        Made.reserve(PerThread);
        Start.arrive_and_wait();
        for (int32 I = 0; I < PerThread; ++I)
            Made.push_back(NewObject<UTestHolder>(Outer)->GetFName());
    };
    std::thread Other(Make, std::ref(Names[1]));
    Make(Names[0]);
    Other.join();
    collectGarbage();

    std::unordered_set<FName> Distinct(Names[0].begin(), Names[0].end());
    Distinct.insert(Names[1].begin(), Names[1].end());
    EXPECT_EQ(Distinct.size(), static_cast<size_t>(2 * PerThread));
}
