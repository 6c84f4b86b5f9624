/*
 * Calls reflected functions through their native thunks. FFunctionCall allocates and initializes a
 * parameter block, callFunction wraps it in an FFrame and runs Func, and the thunk steps through
 * the parameters in declaration order before finishing the frame. Reading too many parameters or
 * leaving some unread ends the process.
 */
#include "UObject/Stack.h"

#include <new>

namespace
{
// The return value is left out because the thunk writes it through the separate Result pointer.
bool isSteppedParameter(const FProperty& Property)
{
    return Property.HasAnyPropertyFlags(CPF_Parm) && !Property.HasAnyPropertyFlags(CPF_ReturnParm);
}
} // namespace

FFrame::FFrame(UObject* InObject, UFunction* InNode, void* InLocals)
    : Object(InObject), Node(InNode), Locals(static_cast<uint8*>(InLocals))
{
}

// Looks ahead without moving NextIndex, so Finish can test for unread parameters.
FProperty* FFrame::PeekParameter() const
{
    const auto& Properties = Node->GetProperties();
    for (int32 I = NextIndex; I < Properties.Num(); ++I)
    {
        if (isSteppedParameter(*Properties[I]))
            return Properties[I].get();
    }
    return nullptr;
}

FProperty* FFrame::NextParameter()
{
    const auto& Properties = Node->GetProperties();
    while (NextIndex < Properties.Num())
    {
        FProperty* Property = Properties[NextIndex++].get();
        if (isSteppedParameter(*Property))
            return Property;
    }
    reflectionFatal(FString(TEXT("frame stepped past the parameters of ")) + Node->GetName());
}

void FFrame::Finish()
{
    if (PeekParameter())
        reflectionFatal(FString(TEXT("native thunk of ")) + Node->GetName() + TEXT(" left parameters unread"));
    bFinished = true;
}

void frameStep(FFrame& Stack, void* Result)
{
    FProperty* Parameter = Stack.NextParameter();
    // Without a block, Result keeps the value its caller gave it, but the parameter still counts
    // as read.
    if (Stack.Locals)
        Parameter->CopyCompleteValue(Result, Parameter->ContainerPtrToValuePtr(Stack.Locals));
}

void* frameStepRef(FFrame& Stack, void* Local)
{
    FProperty* Parameter = Stack.NextParameter();
    // Points into the block itself, so what the thunk writes to a reference parameter is visible
    // to the caller afterwards. Local stands in when there is no block.
    return Stack.Locals ? Parameter->ContainerPtrToValuePtr(Stack.Locals) : Local;
}

void frameFinish(FFrame& Stack) { Stack.Finish(); }

bool callFunction(UObject* Context, UFunction* Function, void* Parms)
{
    if (!Function || !Function->Func)
        return false;
    FFrame Stack(Context, Function, Parms);
    void* Result = Function->ReturnProperty && Parms ? Function->ReturnProperty->ContainerPtrToValuePtr(Parms) : nullptr;
    Function->Func(Context, Stack, Result);
    return true;
}

FFunctionCall::FFunctionCall(UFunction* InFunction) : Function(InFunction)
{
    const auto Alignment = std::align_val_t(static_cast<size_t>(Function->ParmsAlignment));
    // At least one byte is requested, even for a function without parameters. The destructor must
    // pass the same alignment to delete.
    Block = static_cast<uint8*>(::operator new(static_cast<size_t>(std::max(Function->ParmsSize, 1)), Alignment));
    // Includes the return property, so the thunk assigns to a constructed value and the destructor
    // can destroy every entry.
    for (const auto& Parameter : Function->GetProperties())
        Parameter->InitializeValue(ValuePtr(Parameter.get()));
}

FFunctionCall::~FFunctionCall()
{
    for (const auto& Parameter : Function->GetProperties())
        Parameter->DestroyValue(ValuePtr(Parameter.get()));
    ::operator delete(Block, std::align_val_t(static_cast<size_t>(Function->ParmsAlignment)));
}

bool FFunctionCall::Invoke(UObject* Context)
{
    // A static function called without an object runs on the default object of its class.
    if (!Context && Function->HasAnyFunctionFlags(FUNC_Static))
        if (UClass* Owner = Function->GetOwnerClass())
            Context = Owner->GetDefaultObject();
    return callFunction(Context, Function, Block);
}

void FFunctionCall::checkParameterType(const FProperty* Parameter, const TCHAR* Name, bool bMatches) const
{
    if (!Parameter || !bMatches)
        reflectionFatal(FString(TEXT("no parameter ")) + Name + TEXT(" of the asked type in ") + Function->GetName());
}

UFunction* findFunction(const TCHAR* ClassName, const TCHAR* FunctionName)
{
    UClass* Class = findClass(ClassName);
    return Class ? Class->FindFunctionByName(FName(FunctionName)) : nullptr;
}
