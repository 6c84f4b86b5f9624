#include "ClientEventRecorder.h"

#include "TarnwickBPLibrary.h"

namespace
{
std::string eventText(const char* Name, bool Success, int Code, const std::string& Text)
{
    return std::string(Name) + (Success ? " true " : " false ") + std::to_string(Code) + " " + Text;
}
} // namespace

FClientEventRecorder::FClientEventRecorder() : Owner(NewObject<UObject>(GetTransientPackage()))
{
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget;
    Client->onCorvaneConnectionEventDelegate.AddDynamic(
        Owner.Get(), FName(TEXT("onConnection")), [this](const FCorvaneConnectionEventDelegate::FParams& Params) {
            Entries.push_back(connection(Params.success, Params.code, Params.serverMessage.ToUtf8()));
        });
    Client->onCorvaneStatusEventDelegate.AddDynamic(
        Owner.Get(), FName(TEXT("onStatus")), [this](const FCorvaneStatusEventDelegate::FParams& Params) {
            Entries.push_back(status(Params.success, Params.code, Params.serverMessage.ToUtf8()));
        });
}

FClientEventRecorder::~FClientEventRecorder()
{
    if (UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget)
    {
        Client->onCorvaneConnectionEventDelegate.RemoveAll(Owner.Get());
        Client->onCorvaneStatusEventDelegate.RemoveAll(Owner.Get());
    }
}

std::string FClientEventRecorder::connection(bool Success, int Code, const std::string& Text)
{
    return eventText("connection", Success, Code, Text);
}

std::string FClientEventRecorder::status(bool Success, int Code, const std::string& Text)
{
    return eventText("status", Success, Code, Text);
}

std::string FClientEventRecorder::pin(const std::string& Name, const std::string& Text) { return Name + " " + Text; }

bool FClientEventRecorder::waitForEntries(size_t Count, double TimeoutSeconds)
{
    return pumpUntil([this, Count] { return Entries.size() >= Count; }, TimeoutSeconds);
}
