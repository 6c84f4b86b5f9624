#pragma once

// Records, in the order in which the game thread sees them, the client target's events and the node pins a
// test watches, each as one text:
//   "connection false 530 530 Login incorrect.\r\n"   (success, code, serverMessage)
//   "status false 0 FTP connection closed."
//   "directory true 250 /pub [/pub]"                  (success, code, serverMessage, [currentDir])
//   "delete ...", "rename ..."                        (as connection)
//   "list [a|b]"                                      (the lines)
//   "download end 0 1 100 0", "upload ..."            (end or more, megabytes left and sent, percent, speed)
//   "OnFail <errorMessage>"                           (a watched pin: its name and its text)
//   "OnSuccess <errorMessage> [a|b]"                  (a watched listing pin)
//   "OnProgress <errorMessage> 0 1 100 0"             (a watched transfer pin, with its figures)
//   "OnFileProgress <errorMessage> 4 1 25 100 [dir/a.bin] 0"
//                    (a watched directory-download pin: files to download and downloaded, percent, file
//                     percent, [file], speed)
// Make it after startEngineForTests(); it unbinds itself from the client and from every watched pin when it goes.

#include "EngineTestSupport.h"
#include "UObject/WeakObjectPtr.h"

#include <functional>
#include <string>
#include <vector>

// Owns handlers that a test binds to the client's events itself; they are taken off the client when it goes:
//   FClientHandlers Handlers;
//   UTarnwickBPLibrary::clientTarget->onCorvane_DownloadDelegate.AddDynamic(Handlers.get(), FName(...), ...);
class FClientHandlers
{
public:
    FClientHandlers();
    ~FClientHandlers();
    FClientHandlers(const FClientHandlers&) = delete;
    FClientHandlers& operator=(const FClientHandlers&) = delete;

    UObject* get() const { return Owner.Get(); }

private:
    TStrongObjectPtr<UObject> Owner;
};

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
    static std::string directory(bool Success, int Code, const std::string& Text, const std::string& CurrentDir);
    static std::string deletion(bool Success, int Code, const std::string& Text);
    static std::string rename(bool Success, int Code, const std::string& Text);
    static std::string list(const std::vector<std::string>& Lines);
    static std::string download(bool End, float Left, float Sent, int Percent, float Speed);
    static std::string upload(bool End, float Left, float Sent, int Percent, float Speed);
    static std::string listPin(const std::string& Name, const std::string& Text, const std::vector<std::string>& Lines);
    static std::string transferPin(const std::string& Name, const std::string& Text, float Left, float Sent,
                                   int Percent, float Speed);
    static std::string directoryPin(const std::string& Name, const std::string& Text, int ToDownload,
                                    int Downloaded, int Percent, int FilePercent, const std::string& File,
                                    float Speed);

    // Records every broadcast of a node pin whose one parameter is a text, as pin(Name, text).
    template <typename Pin>
    void watch(Pin& NodePin, UObject* Node, const std::string& Name)
    {
        unbindWhenGone(NodePin, Node);
        NodePin.AddDynamic(Handlers.get(), FName(TEXT("onWatchedPin")), [this, Name](const typename Pin::FParams& Params) {
            const auto& [Text] = Params;
            Entries.push_back(pin(Name, Text.ToUtf8()));
        });
    }

    // A listing node's pin: its text and its lines.
    template <typename Pin>
    void watchList(Pin& NodePin, UObject* Node, const std::string& Name)
    {
        unbindWhenGone(NodePin, Node);
        NodePin.AddDynamic(Handlers.get(), FName(TEXT("onWatchedPin")), [this, Name](const typename Pin::FParams& Params) {
            Entries.push_back(listPin(Name, Params.errorMessage.ToUtf8(), lines(Params.result)));
        });
    }

    // A download or upload node's pin: its text and its figures.
    template <typename Pin>
    void watchTransfer(Pin& NodePin, UObject* Node, const std::string& Name)
    {
        unbindWhenGone(NodePin, Node);
        NodePin.AddDynamic(Handlers.get(), FName(TEXT("onWatchedPin")), [this, Name](const typename Pin::FParams& Params) {
            Entries.push_back(transferPin(Name, Params.errorMessage.ToUtf8(), Params.megabyteLeft,
                                          Params.megabyteSent, Params.percent, Params.speedInMegabit));
        });
    }

    // A directory-download node's pin: its text, counts, percents, file and speed.
    template <typename Pin>
    void watchDirectory(Pin& NodePin, UObject* Node, const std::string& Name)
    {
        unbindWhenGone(NodePin, Node);
        NodePin.AddDynamic(Handlers.get(), FName(TEXT("onWatchedPin")), [this, Name](const typename Pin::FParams& Params) {
            Entries.push_back(directoryPin(Name, Params.errorMessage.ToUtf8(), Params.filesToDownload,
                                           Params.filesDownloaded, Params.percent, Params.filePercent,
                                           Params.file.ToUtf8(), Params.speedInMegabit));
        });
    }

    const std::vector<std::string>& entries() const { return Entries; }
    // True when some entry begins with Prefix.
    bool anyStartsWith(const std::string& Prefix) const;
    // Runs game frames until at least Count entries are there, at most TimeoutSeconds.
    bool waitForEntries(size_t Count, double TimeoutSeconds = 20.0);

private:
    static std::vector<std::string> lines(const TArray<FString>& Lines);

    // The pin's handlers belong to Handlers; they are taken off the pin when the recorder goes, if the node is still
    // there, so that a job of the node that is still under way reaches nothing of this recorder.
    template <typename Pin>
    void unbindWhenGone(Pin& NodePin, UObject* Node)
    {
        Unbinders.push_back([&NodePin, Node = FWeakObjectPtr(Node), Owner = Handlers.get()] {
            if (Node.IsValid())
                NodePin.RemoveAll(Owner);
        });
    }

    FClientHandlers Handlers;
    std::vector<std::string> Entries;
    std::vector<std::function<void()>> Unbinders;
};
