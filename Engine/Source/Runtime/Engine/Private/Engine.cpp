/*
 * Registers the two script base classes with the reflection system, the function library through a
 * macro and the asynchronous action by records written out here. File-scope objects queue the work
 * during static initialisation. StaticClass registers the native class body, and the builders then
 * fill in the reflected class and its Activate function.
 */
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/ReflectionRegistry.h"
#include "UObject/Stack.h"

IMPLEMENT_ENGINE_CLASS(UBlueprintFunctionLibrary, "/Script/Engine", CLASS_Abstract)

// The asynchronous-action base has one reflected function, Activate: scripts start every node through it, and
// the call reaches the node class's own override.
namespace
{
// A pointer to a virtual member function still dispatches on the object it is called on, so this
// one thunk serves all node classes.
const FNameNativePtrPair AsyncActionNatives[] = {{"Activate", &nativeThunk<&UBlueprintAsyncActionBase::Activate>}};

void registerAsyncActionNatives()
{
    // The count must equal the number of entries in AsyncActionNatives.
    registerNativeFunctions(UBlueprintAsyncActionBase::StaticClass(), AsyncActionNatives, 1);
}

// Declared ahead because the two builders name each other: the function's record points to its
// class, and the class's links point to the function.
UClass* asyncActionClassBuilder();

UFunction* activateBuilder()
{
    // Static, so the function outlives the call that built it and later calls are handed the same
    // pointer.
    static UFunction* Built = nullptr;
    constructFunctionFromParams(Built, FFunctionParams{&asyncActionClassBuilder, "Activate", nullptr, 0,
                                                       CompiledInObjectFlags,
                                                       FUNC_Native | FUNC_Public | FUNC_BlueprintCallable, 0, 0});
    return Built;
}

UClass* asyncActionClassBuilder()
{
    static UClass* Built = nullptr;
    static const FClassFunctionLinkInfo Links[] = {{&activateBuilder, "Activate"}};
    constructClassFromParams(Built, FClassParams{&UBlueprintAsyncActionBase::StaticClass, nullptr, false,
                                                 &UObject::StaticClass, nullptr, Links, 1, nullptr, 0, CLASS_None});
    return Built;
}

struct FAsyncActionRecords
{
    FAsyncActionRecords()
    {
        deferClassConstruction(&asyncActionClassBuilder, &UBlueprintAsyncActionBase::StaticClass,
                               TEXT("UBlueprintAsyncActionBase"), TEXT("/Script/Engine"), false, nullptr, nullptr);
    }
} AsyncActionRecords;
} // namespace

UClass* UBlueprintAsyncActionBase::StaticClass()
{
    static UClass* Registered = nullptr;
    // Guards against a second registration. Registered is itself handed to registerClassBody, and
    // must be set by the time that returns for later calls to skip this block.
    if (!Registered)
    {
        registerClassBody(TEXT("/Script/Engine"), TEXT("BlueprintAsyncActionBase"), Registered,
                          &registerAsyncActionNatives, sizeof(UBlueprintAsyncActionBase),
                          alignof(UBlueprintAsyncActionBase), CLASS_Native, CASTCLASS_None, TEXT("Engine"),
                          &UBlueprintAsyncActionBase::InternalConstructor, nullptr,
                          &UBlueprintAsyncActionBase::AddReferencedObjects, &UObject::StaticClass,
                          &UObject::StaticClass, false, nullptr);
    }
    return Registered;
}
static FDeferredClassRegistration DeferredRegistrationUBlueprintAsyncActionBase(&UBlueprintAsyncActionBase::StaticClass,
                                                                                TEXT("UBlueprintAsyncActionBase"));
