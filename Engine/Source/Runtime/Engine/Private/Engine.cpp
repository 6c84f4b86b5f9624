#include "Kismet/BlueprintAsyncActionBase.h"
#include "Kismet/BlueprintFunctionLibrary.h"

IMPLEMENT_ENGINE_CLASS(UBlueprintFunctionLibrary, "/Script/Engine", CLASS_Abstract)
IMPLEMENT_ENGINE_CLASS(UBlueprintAsyncActionBase, "/Script/Engine", CLASS_None)
