/*
 * Keeps the process-wide lists of reflected classes and packages, finds entries by name and builds
 * default objects on demand. registerClassBody creates a class, lists it, then calls the getters
 * of its parent and outer class, which may register those in turn. FDeferredClassRegistration and
 * deferRegistrationWork only queue their argument; processDeferredRegistrations later drains the
 * queues, classes before types and other work, and finishes with the default objects. The lists
 * have no lock, so a call that changes one must not overlap another that uses it.
 */
#include "UObject/Class.h"

#include "ReflectionQueues.h"

#include <vector>

namespace
{
TArray<UClass*>& classList()
{
    // Classes and packages live until the process ends.
    static TArray<UClass*>& Classes = *new TArray<UClass*>;
    return Classes;
}

TArray<UPackage*>& packageList()
{
    static TArray<UPackage*>& Packages = *new TArray<UPackage*>;
    return Packages;
}

// Being local to the function, the vector is built on the first call, so static objects of any
// translation unit can queue a getter before main, whatever their initialization order.
std::vector<StaticClassFunctionType>& deferredClassGetters()
{
    static std::vector<StaticClassFunctionType> Getters;
    return Getters;
}

std::vector<std::function<void()>>& deferredWork()
{
    static std::vector<std::function<void()>> Work;
    return Work;
}

// The class objects of the reflection types are themselves objects; their class is made on first use.
UClass* reflectionClass(UClass*& Stored, const TCHAR* Name)
{
    if (!Stored)
    {
        // Stored is passed by reference and set before any parent getter runs, so a call that
        // comes back here finds it filled. The null constructor means GetDefaultObject returns
        // null for these classes.
        registerClassBody(TEXT("/Script/CoreUObject"), Name, Stored, nullptr, sizeof(UObject), alignof(UObject),
                          CLASS_Native | CLASS_Intrinsic, CASTCLASS_None, TEXT("Engine"), nullptr, nullptr, nullptr,
                          &UObject::StaticClass, &UObject::StaticClass, false, nullptr);
    }
    return Stored;
}
} // namespace

UClass::UClass(FName InName, UObject* InOuter, uint32 InSize, uint32 InAlignment, EClassFlags InFlags,
               EClassCastFlags InCastFlags, const TCHAR* InConfigName, ClassConstructorType InConstructor,
               ClassVTableHelperCtorCallerType InVTableHelperCtorCaller,
               ClassAddReferencedObjectsType InAddReferencedObjects)
    : UStruct(nullptr, InOuter, InName, RF_Public | RF_Standalone | RF_Transient | RF_MarkAsNative),
      ClassConstructor(InConstructor), ClassVTableHelperCtorCaller(InVTableHelperCtorCaller),
      ClassAddReferencedObjects(InAddReferencedObjects), PropertiesSize(InSize), MinAlignment(InAlignment),
      ClassFlags(InFlags), ClassCastFlags(InCastFlags), ConfigName(InConfigName ? InConfigName : TEXT(""))
{
}

UClass* UClass::StaticClass()
{
    static UClass* Registered = nullptr;
    return reflectionClass(Registered, TEXT("Class"));
}

UClass* UPackage::StaticClass()
{
    static UClass* Registered = nullptr;
    return reflectionClass(Registered, TEXT("Package"));
}

UClass* UFunction::StaticClass()
{
    static UClass* Registered = nullptr;
    return reflectionClass(Registered, TEXT("Function"));
}

UClass* UEnum::StaticClass()
{
    static UClass* Registered = nullptr;
    return reflectionClass(Registered, TEXT("Enum"));
}

UClass* UScriptStruct::StaticClass()
{
    static UClass* Registered = nullptr;
    return reflectionClass(Registered, TEXT("ScriptStruct"));
}

// A class counts as a child of itself. A null Other gives false, because the walk ends before null
// is compared.
bool UClass::IsChildOf(const UClass* Other) const
{
    for (const UClass* Class = this; Class; Class = Class->SuperClass)
    {
        if (Class == Other)
            return true;
    }
    return false;
}

// Built on the first call and kept; a class named Actor gets Default__Actor, placed in the class's
// own outer. Without a class constructor the result stays null.
UObject* UClass::GetDefaultObject()
{
    if (!ClassDefaultObject && ClassConstructor)
    {
        ClassDefaultObject = constructObject(this, GetOuter(), FName(FString(TEXT("Default__")) + GetName()),
                                             RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject);
    }
    return ClassDefaultObject;
}

void UClass::AddNativeFunction(const char* NameUTF8, FNativeFuncPtr Pointer)
{
    NativeFunctionLookup.Add({FName(FString(NameUTF8)), Pointer});
}

// Searches this class's own table only, not its parents'. AddNativeFunction does not check for
// duplicates, so the entry added first wins.
FNativeFuncPtr UClass::FindNativeFunction(FName FunctionName) const
{
    for (const auto& [Name, Pointer] : NativeFunctionLookup)
    {
        if (Name == FunctionName)
            return Pointer;
    }
    return nullptr;
}

UPackage::UPackage(FName InName, uint32 InPackageFlags)
    : UObject(nullptr, nullptr, InName, RF_Public | RF_Standalone | RF_MarkAsNative), PackageFlags(InPackageFlags)
{
}

UPackage* findPackage(const TCHAR* PackageName)
{
    const FName Name(PackageName);
    for (UPackage* Package : packageList())
    {
        if (Package->GetFName() == Name)
            return Package;
    }
    return nullptr;
}

// PackageFlags matters only when the package is new; an existing one is returned with the flags it
// already has.
UPackage* findOrCreatePackage(const TCHAR* PackageName, uint32 PackageFlags)
{
    if (UPackage* Existing = findPackage(PackageName))
        return Existing;
    UPackage* Package = new UPackage(FName(PackageName), PackageFlags);
    packageList().Add(Package);
    return Package;
}

void registerClassBody(const TCHAR* PackageName, const TCHAR* Name, UClass*& ReturnClass, void (*RegisterNativeFunc)(),
                       uint32 InSize, uint32 InAlignment, EClassFlags InClassFlags, EClassCastFlags InClassCastFlags,
                       const TCHAR* InConfigName, ClassConstructorType InClassConstructor,
                       ClassVTableHelperCtorCallerType InClassVTableHelperCtorCaller,
                       ClassAddReferencedObjectsType InClassAddReferencedObjects, StaticClassFunctionType InSuperClassFn,
                       StaticClassFunctionType InWithinClassFn, bool /*bIsDynamic*/, void* /*InDynamicClassInitializerFn*/)
{
    // ReturnClass must be set before the getters below run: a getter that tests this pointer, as
    // reflectionClass does, would otherwise register the class a second time when the calls come
    // round to it.
    ReturnClass = new UClass(FName(Name), findOrCreatePackage(PackageName), InSize, InAlignment, InClassFlags,
                             InClassCastFlags, InConfigName, InClassConstructor, InClassVTableHelperCtorCaller,
                             InClassAddReferencedObjects);
    classList().Add(ReturnClass);
    // The parent and the outer class are registered first if they are not yet known.
    if (InSuperClassFn)
    {
        // A root class may name its own getter as parent. Storing null then ends the parent chain;
        // a link to itself would make IsChildOf loop forever on a class it does not match.
        UClass* Super = InSuperClassFn();
        ReturnClass->SetSuperClass(Super != ReturnClass ? Super : nullptr);
    }
    if (InWithinClassFn)
        ReturnClass->SetWithinClass(InWithinClassFn());
    // The callback takes no argument and has to reach the class by itself, so it runs once
    // ReturnClass is filled.
    if (RegisterNativeFunc)
        RegisterNativeFunc();
}

void registerNativeFunctions(UClass* Class, const FNameNativePtrPair* InArray, int32 NumFunctions)
{
    for (int32 I = 0; I < NumFunctions; ++I)
        Class->AddNativeFunction(InArray[I].NameUTF8, InArray[I].Pointer);
}

const TArray<UClass*>& allClasses() { return classList(); }

// The package plays no part in the match: when two packages hold a class of the same name, the one
// registered first is returned.
UClass* findClass(const TCHAR* ClassName)
{
    const FName Name(ClassName);
    for (UClass* Class : classList())
    {
        if (Class->GetFName() == Name)
            return Class;
    }
    return nullptr;
}

FDeferredClassRegistration::FDeferredClassRegistration(StaticClassFunctionType Getter, const TCHAR* /*DeclaredName*/)
{
    deferredClassGetters().push_back(Getter);
}

void deferRegistrationWork(std::function<void()> Work) { deferredWork().push_back(std::move(Work)); }

void processDeferredRegistrations()
{
    // Classes first (with their native function tables), so that building any record finds every thunk.
    runDeferredClassRegistrations();
    // A getter is called for its side effect of registering the class. It must not queue another
    // getter, since growing the vector could invalidate this loop's iterators; the same holds for
    // the work below.
    for (StaticClassFunctionType Getter : deferredClassGetters())
        Getter();
    deferredClassGetters().clear();
    runDeferredTypeConstructions();
    for (auto& Work : deferredWork())
        Work();
    // Emptying the queue means a later call runs only what was added since.
    deferredWork().clear();
    // The list may grow while default objects are built; iterate by index.
    for (int32 I = 0; I < classList().Num(); ++I)
        classList()[I]->GetDefaultObject();
}
