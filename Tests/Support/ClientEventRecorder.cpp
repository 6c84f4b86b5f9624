/*
 * Records the client's events as lines of text, so that a test can compare what happened with what
 * it expects. The constructor binds one handler per client delegate, and each handler formats its
 * parameters and appends the line to Entries in the order of the broadcasts. The same formatting
 * functions can build the expected lines, which keeps both sides in one format. FClientHandlers
 * holds the object under which the handlers are bound and removes them by it when it is destroyed.
 */
#include "ClientEventRecorder.h"

#include "TarnwickBPLibrary.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Gives, for example, "status false 550 No file" for a failed status with code 550. The text comes
// last because it may hold blanks itself.
std::string eventText(const char* Name, bool Success, int Code, const std::string& Text)
{
    return std::string(Name) + (Success ? " true " : " false ") + std::to_string(Code) + " " + Text;
}

// Figures in a form that tells every float apart.
std::string figuresText(float Left, float Sent, int Percent, float Speed)
{
    char Text[128];
    // Nine significant digits are enough to tell any two 32-bit floats apart: 0.1f prints as
    // 0.100000001. Three such figures and an int stay well below the 128 characters of the buffer.
    std::snprintf(Text, sizeof(Text), "%.9g %.9g %d %.9g", Left, Sent, Percent, Speed);
    return Text;
}

// The second word tells the final report from a progress report: End with 0 left, 1.5 sent, 100
// percent and speed 8 gives "upload end 0 1.5 100 8".
std::string transferText(const char* Name, bool End, float Left, float Sent, int Percent, float Speed)
{
    return std::string(Name) + (End ? " end " : " more ") + figuresText(Left, Sent, Percent, Speed);
}

// Puts "|" before every line but the first: "a" and "b" give "[a|b]", and no lines give "[]".
std::string joined(const std::vector<std::string>& Lines)
{
    std::string Text = "[";
    for (size_t Index = 0; Index < Lines.size(); ++Index)
        Text += (Index ? "|" : "") + Lines[Index];
    return Text + "]";
}
} // namespace

// The client has to exist already, since clientTarget is used without a check. Every handler
// captures this, so the recorder must stay at its address for as long as the bindings last; a
// copied or moved recorder would leave them writing to the old one.
FClientEventRecorder::FClientEventRecorder()
{
    // All the bindings share this one owner, which lets RemoveAll find them later without knowing
    // the handlers.
    UObject* Owner = Handlers.get();
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget;
    Client->onCorvaneConnectionEventDelegate.AddDynamic(
        Owner, FName(TEXT("onConnection")), [this](const FCorvaneConnectionEventDelegate::FParams& Params) {
            Entries.push_back(connection(Params.success, Params.code, Params.serverMessage.ToUtf8()));
        });
    Client->onCorvaneStatusEventDelegate.AddDynamic(
        Owner, FName(TEXT("onStatus")), [this](const FCorvaneStatusEventDelegate::FParams& Params) {
            Entries.push_back(status(Params.success, Params.code, Params.serverMessage.ToUtf8()));
        });
    Client->onCorvaneGoToDirectoryEventDelegate.AddDynamic(
        Owner, FName(TEXT("onDirectory")), [this](const FCorvaneGoToDirectoryEventDelegate::FParams& Params) {
            Entries.push_back(directory(Params.success, Params.code, Params.serverMessage.ToUtf8(),
                                        Params.currentDir.ToUtf8()));
        });
    Client->onCorvaneDeleteEventDelegate.AddDynamic(
        Owner, FName(TEXT("onDelete")), [this](const FCorvaneDeleteEventDelegate::FParams& Params) {
            Entries.push_back(deletion(Params.success, Params.code, Params.serverMessage.ToUtf8()));
        });
    Client->onCorvaneRenameEventDelegate.AddDynamic(
        Owner, FName(TEXT("onRename")), [this](const FCorvaneRenameEventDelegate::FParams& Params) {
            Entries.push_back(rename(Params.success, Params.code, Params.serverMessage.ToUtf8()));
        });
    Client->onCorvane_ListCurrentDirectoryDelegate.AddDynamic(
        Owner, FName(TEXT("onList")), [this](const FCorvane_ListCurrentDirectoryDelegate::FParams& Params) {
            // The file list is converted to UTF-8 strings first, since list takes the same type
            // that a test writes its expected lines in.
            Entries.push_back(list(lines(Params.fileList)));
        });
    Client->onCorvane_DownloadDelegate.AddDynamic(
        Owner, FName(TEXT("onDownload")), [this](const FCorvane_DownloadDelegate::FParams& Params) {
            Entries.push_back(download(Params.end, Params.megabyteLeft, Params.megabyteSent, Params.percent,
                                       Params.speedInMegabit));
        });
    Client->onCorvane_UploadDelegate.AddDynamic(
        Owner, FName(TEXT("onUpload")), [this](const FCorvane_UploadDelegate::FParams& Params) {
            Entries.push_back(upload(Params.end, Params.megabyteLeft, Params.megabyteSent, Params.percent,
                                     Params.speedInMegabit));
        });
}

// This body runs before the members are destroyed, so the unbinding calls can still reach Entries
// and the other members.
FClientEventRecorder::~FClientEventRecorder()
{
    for (const std::function<void()>& Unbind : Unbinders)
        Unbind();
}

// A plain UObject is enough, as it serves as the key of the bindings and handles nothing itself.
FClientHandlers::FClientHandlers() : Owner(NewObject<UObject>(GetTransientPackage())) {}

// Does nothing when the client is already gone. Otherwise the list has to cover every delegate
// that the recorder's constructor binds: one left out would keep a handler whose captured recorder
// no longer exists, and the next broadcast would call it.
FClientHandlers::~FClientHandlers()
{
    if (UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget)
    {
        Client->onCorvaneConnectionEventDelegate.RemoveAll(Owner.Get());
        Client->onCorvaneStatusEventDelegate.RemoveAll(Owner.Get());
        Client->onCorvaneGoToDirectoryEventDelegate.RemoveAll(Owner.Get());
        Client->onCorvaneDeleteEventDelegate.RemoveAll(Owner.Get());
        Client->onCorvaneRenameEventDelegate.RemoveAll(Owner.Get());
        Client->onCorvane_ListCurrentDirectoryDelegate.RemoveAll(Owner.Get());
        Client->onCorvane_DownloadDelegate.RemoveAll(Owner.Get());
        Client->onCorvane_UploadDelegate.RemoveAll(Owner.Get());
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

// The caller chooses the leading word here, and there is no success flag or code, unlike in the
// event lines.
std::string FClientEventRecorder::pin(const std::string& Name, const std::string& Text) { return Name + " " + Text; }

// The directory goes in brackets after the message, so an empty one still shows: "directory true
// 250 OK [/pub]", or "[]" at the end without one.
std::string FClientEventRecorder::directory(bool Success, int Code, const std::string& Text,
                                            const std::string& CurrentDir)
{
    return eventText("directory", Success, Code, Text) + " [" + CurrentDir + "]";
}

// The line begins with "delete", a C++ keyword that the function itself cannot be named. A prefix
// given to anyStartsWith has to use that word.
std::string FClientEventRecorder::deletion(bool Success, int Code, const std::string& Text)
{
    return eventText("delete", Success, Code, Text);
}

std::string FClientEventRecorder::rename(bool Success, int Code, const std::string& Text)
{
    return eventText("rename", Success, Code, Text);
}

std::string FClientEventRecorder::list(const std::vector<std::string>& Lines) { return "list " + joined(Lines); }

std::string FClientEventRecorder::download(bool End, float Left, float Sent, int Percent, float Speed)
{
    return transferText("download", End, Left, Sent, Percent, Speed);
}

std::string FClientEventRecorder::upload(bool End, float Left, float Sent, int Percent, float Speed)
{
    return transferText("upload", End, Left, Sent, Percent, Speed);
}

std::string FClientEventRecorder::listPin(const std::string& Name, const std::string& Text,
                                          const std::vector<std::string>& Lines)
{
    return Name + " " + Text + " " + joined(Lines);
}

// Writes the figures as upload and download do, but with the caller's name and text in place of
// the "end" or "more" word.
std::string FClientEventRecorder::transferPin(const std::string& Name, const std::string& Text, float Left,
                                              float Sent, int Percent, float Speed)
{
    return Name + " " + Text + " " + figuresText(Left, Sent, Percent, Speed);
}

// The order is fixed: name, text, the four whole numbers, the file in brackets, then the speed.
// For example, "Name Text 3 1 33 50 [a.txt] 8" stands for 3 to download, 1 downloaded, 33 percent
// overall and 50 percent of a.txt.
std::string FClientEventRecorder::directoryPin(const std::string& Name, const std::string& Text, int ToDownload,
                                               int Downloaded, int Percent, int FilePercent,
                                               const std::string& File, float Speed)
{
    char Figures[128];
    std::snprintf(Figures, sizeof(Figures), "%d %d %d %d", ToDownload, Downloaded, Percent, FilePercent);
    char SpeedText[32];
    // The same nine digits as in figuresText, so speeds compare exactly here too.
    std::snprintf(SpeedText, sizeof(SpeedText), "%.9g", Speed);
    return Name + " " + Text + " " + Figures + " [" + File + "] " + SpeedText;
}

// Keeps the order and any empty lines, so the result has as many elements as the input.
std::vector<std::string> FClientEventRecorder::lines(const TArray<FString>& Lines)
{
    std::vector<std::string> Texts;
    for (const FString& Line : Lines)
        Texts.push_back(Line.ToUtf8());
    return Texts;
}

// rfind with position 0 tries a match at the very start and nowhere else. An empty prefix matches
// any entry, but with no entries the answer is still false.
bool FClientEventRecorder::anyStartsWith(const std::string& Prefix) const
{
    return std::any_of(Entries.begin(), Entries.end(),
                       [&](const std::string& Entry) { return Entry.rfind(Prefix, 0) == 0; });
}

// Count is the total held in Entries, not the number still to come, so waiting for one more event
// means passing the current size plus one. The test is "at least" because several events can
// arrive between two checks.
bool FClientEventRecorder::waitForEntries(size_t Count, double TimeoutSeconds)
{
    return pumpUntil([this, Count] { return Entries.size() >= Count; }, TimeoutSeconds);
}
