#pragma once

#include "UObject/Class.h"

#include <tuple>
#include <type_traits>
#include <utility>

// The script frame of one call of a reflected function: the calling object, the function and its parameter
// block. A native thunk reads the parameters off it in declaration order, one step each.
class FFrame
{
public:
    FFrame(UObject* InObject, UFunction* InNode, void* InLocals);

    UObject* Object;
    UFunction* Node;
    uint8* Locals;

    // The parameter that the next step reads; null past the last (the return value is never stepped).
    FProperty* PeekParameter() const;
    FProperty* NextParameter();
    bool IsFinished() const { return bFinished; }
    void Finish();

private:
    int32 NextIndex = 0;
    bool bFinished = false;
};

// Copies the next parameter's value into Result, a live value of the parameter's type.
void frameStep(FFrame& Stack, void* Result);
// The place of the next parameter (an out parameter) in the caller's block, or Local when there is no block.
void* frameStepRef(FFrame& Stack, void* Local);
// Steps past the end of the parameter list; every parameter must have been read.
void frameFinish(FFrame& Stack);

// Runs Function's thunk on Context with the parameter block Parms; out parameters and the return value are
// left in the block. False (and nothing runs) when the function has no thunk.
bool callFunction(UObject* Context, UFunction* Function, void* Parms);

// One call of a reflected function, by name or not: the parameter block is laid out and initialised from the
// function's parameters, the caller sets the inputs, Invoke runs the thunk, and the caller reads the out
// parameters and the return value from the block.
class FFunctionCall
{
public:
    explicit FFunctionCall(UFunction* InFunction);
    ~FFunctionCall();
    FFunctionCall(const FFunctionCall&) = delete;
    FFunctionCall& operator=(const FFunctionCall&) = delete;

    UFunction* GetFunction() const { return Function; }
    FProperty* FindParameter(FName Name) const { return Function->FindPropertyByName(Name); }
    void* ValuePtr(const FProperty* Parameter) const { return Block + Parameter->GetOffset(); }

    // The parameter of that name as a T; a fatal error when there is none of that type.
    template <typename T>
    T& Param(const TCHAR* Name) const
    {
        FProperty* Parameter = FindParameter(FName(Name));
        checkParameterType(Parameter, Name, propertyHoldsType<T>(Parameter));
        return *static_cast<T*>(ValuePtr(Parameter));
    }

    // Context: the object a member function runs on; a static function runs on its class's default object.
    bool Invoke(UObject* Context = nullptr);

private:
    void checkParameterType(const FProperty* Parameter, const TCHAR* Name, bool bMatches) const;

    UFunction* Function;
    uint8* Block;
};

// A reflected function of that class (or its parents) by object names; null when either is unknown.
UFunction* findFunction(const TCHAR* ClassName, const TCHAR* FunctionName);

// A fatal error of the reflection layer (a record that contradicts the code it describes).
[[noreturn]] void reflectionFatal(const FString& Message);

namespace NativeThunkDetail
{
// The value of one parameter, read into a local of its type.
template <typename T>
struct TLocal
{
    std::remove_cvref_t<T> Value{};
    void step(FFrame& Stack)
    {
        checkStep<std::remove_cvref_t<T>>(Stack);
        frameStep(Stack, &Value);
    }
    std::remove_cvref_t<T>& get() { return Value; }

    template <typename V>
    static void checkStep(FFrame& Stack)
    {
        if (!propertyHoldsType<V>(Stack.PeekParameter()))
            reflectionFatal(FString(TEXT("native thunk of ")) + Stack.Node->GetName() +
                            TEXT(": parameter record does not match the function's parameter types"));
    }
};

// An out parameter: a reference to the caller's storage.
template <typename T>
struct TLocal<T&>
{
    T Local{};
    T* Ref = &Local;
    void step(FFrame& Stack)
    {
        TLocal<T>::template checkStep<T>(Stack);
        Ref = static_cast<T*>(frameStepRef(Stack, &Local));
    }
    T& get() { return *Ref; }
};

// A const reference is read like a value.
template <typename T>
struct TLocal<const T&> : TLocal<T>
{
};

template <typename F>
struct TSignature;
template <typename R, typename... A>
struct TSignature<R (*)(A...)>
{
    using Return = R;
    using Class = void;
    using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct TSignature<R (C::*)(A...)>
{
    using Return = R;
    using Class = C;
    using Args = std::tuple<A...>;
};

template <typename R>
void storeResult(void* Result, R&& Value)
{
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<D> && std::is_base_of_v<UObject, std::remove_pointer_t<D>>)
        *static_cast<UObject**>(Result) = Value;
    else
        *static_cast<D*>(Result) = std::forward<R>(Value);
}

template <auto Function, typename... A, size_t... I>
void run(UObject* Context, FFrame& Stack, void* Result, std::tuple<A...>*, std::index_sequence<I...>)
{
    using Signature = TSignature<decltype(Function)>;
    std::tuple<TLocal<A>...> Locals;
    // A fold over the comma operator steps the parameters in declaration order.
    (std::get<I>(Locals).step(Stack), ...);
    frameFinish(Stack);
    auto Call = [&]() -> decltype(auto) {
        if constexpr (std::is_void_v<typename Signature::Class>)
            return Function(std::get<I>(Locals).get()...);
        else
            return (static_cast<typename Signature::Class*>(Context)->*Function)(std::get<I>(Locals).get()...);
    };
    if constexpr (std::is_void_v<typename Signature::Return>)
    {
        Call();
        (void)Result;
    }
    else
    {
        decltype(auto) Value = Call();
        if (Result)
            storeResult(Result, Value);
    }
}
} // namespace NativeThunkDetail

// The native thunk of a static or member function: reads the parameters off the frame in declaration order (a
// value into a local of its type, an out parameter as a reference to the caller's storage), steps past the
// parameter list, calls the function with them and stores its result in Result.
template <auto Function>
void nativeThunk(UObject* Context, FFrame& Stack, void* Result)
{
    using Args = typename NativeThunkDetail::TSignature<decltype(Function)>::Args;
    NativeThunkDetail::run<Function>(Context, Stack, Result, static_cast<Args*>(nullptr),
                                     std::make_index_sequence<std::tuple_size_v<Args>>());
}
