#pragma once

// Records, in the order in which the game thread sees them, the client target's connection and status events
// and the node pins a test watches, each as one text:
//   "connection false 530 530 Login incorrect.\r\n"   (success, code, serverMessage)
//   "status false 0 FTP connection closed."
//   "OnFail <errorMessage>"                           (a watched pin: its name and its text)
// Make it after startEngineForTests(); it unbinds itself when it goes.

#include "EngineTestSupport.h"
#include "UObject/WeakObjectPtr.h"

#include <string>
#include <vector>

class FClientEventRecorder
{
public:
    FClientEventRecorder();
    ~FClientEventRecorder();
    FClientEventRecorder(const FClientEventRecorder&) = delete;
    FClientEventRecorder& operator=(const FClientEventRecorder&) = delete;

    static std::string connection(bool Success, int Code, const std::string& Text);
    static std::string status(bool Success, int Code, const std::string& Text);
    static std::string pin(const std::string& Name, const std::string& Text);

    // Records every broadcast of a node pin whose one parameter is a text, as pin(Name, text).
    template <typename Pin>
    void watch(Pin& NodePin, UObject* Node, const std::string& Name)
    {
        NodePin.AddDynamic(Node, FName(TEXT("onWatchedPin")), [this, Name](const typename Pin::FParams& Params) {
            const auto& [Text] = Params;
            Entries.push_back(pin(Name, Text.ToUtf8()));
        });
    }

    const std::vector<std::string>& entries() const { return Entries; }
    // Runs game frames until at least Count entries are there, at most TimeoutSeconds.
    bool waitForEntries(size_t Count, double TimeoutSeconds = 20.0);

private:
    TStrongObjectPtr<UObject> Owner;
    std::vector<std::string> Entries;
};
