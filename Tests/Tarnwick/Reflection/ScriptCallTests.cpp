// Calls through the reflected vocabulary: a call by name builds the parameter block, the native thunk reads it,
// the function runs, and its job reaches the worker; event blocks are laid out as the signatures say.

#include "EngineTestSupport.h"
#include "QueuedJobs.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickReflection.h"
#include "TarnwickReflectionTables.h"
#include "TestScopes.h"
#include "UObject/Stack.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

namespace
{
// Compares the fields one by one with non-fatal checks, so a single run reports all the fields
// that differ. Node pointers are compared by address and never followed, which lets a test use a
// pointer that leads to no real node. A field that is added to the job structure but not here can
// differ unnoticed.
void expectSameJob(const FFTPJobDataStruct& A, const FFTPJobDataStruct& B)
{
    EXPECT_EQ(A.connectNode, B.connectNode);
    EXPECT_EQ(A.disconnectNode, B.disconnectNode);
    EXPECT_EQ(A.listDirNode, B.listDirNode);
    EXPECT_EQ(A.changeDirNode, B.changeDirNode);
    EXPECT_EQ(A.downloadFileNode, B.downloadFileNode);
    EXPECT_EQ(A.downloadDirNode, B.downloadDirNode);
    EXPECT_EQ(A.uploadFileNode, B.uploadFileNode);
    EXPECT_EQ(A.renameNode, B.renameNode);
    EXPECT_EQ(A.deleteNode, B.deleteNode);
    EXPECT_EQ(A.commandNode, B.commandNode);
    EXPECT_EQ(A.commandType, B.commandType);
    EXPECT_EQ(A.domainOrIP, B.domainOrIP);
    EXPECT_EQ(A.user, B.user);
    EXPECT_EQ(A.newFileName, B.newFileName);
    EXPECT_EQ(A.password, B.password);
    EXPECT_EQ(A.sourcePath, B.sourcePath);
    EXPECT_EQ(A.targetPath, B.targetPath);
    EXPECT_EQ(A.command, B.command);
    EXPECT_EQ(A.commandParameter, B.commandParameter);
    EXPECT_EQ(A.port, B.port);
    EXPECT_EQ(A.remoteFileSize, B.remoteFileSize);
    EXPECT_EQ(A.directoryType, B.directoryType);
    EXPECT_EQ(A.includingSubdirectories, B.includingSubdirectories);
    EXPECT_EQ(A.resume, B.resume);
    EXPECT_EQ(A.writeLogs, B.writeLogs);
    EXPECT_EQ(A.tellServerToUseUTF8, B.tellServerToUseUTF8);
}

// Starts from a default job and lets Fill set only what the request should carry. The comparison
// therefore also fails when a request writes a field it has no business with, since that field is
// expected to hold its default.
FFTPJobDataStruct job(EFTP_CommandType Type, const std::function<void(FFTPJobDataStruct&)>& Fill = {})
{
    FFTPJobDataStruct Job;
    Job.commandType = Type;
    // Calling an empty std::function throws, and rows such as the disconnect request pass no Fill.
    if (Fill)
        Fill(Job);
    return Job;
}

UFunction* libraryFunction(const TCHAR* Name) { return findFunction(TEXT("TarnwickBPLibrary"), Name); }

// An argument of a call, given in the order of the function's parameters.
using FArgument = std::variant<FString, int32, bool, EFTP_ClientDirectoryType>;

// Builds the FString explicitly, because a plain const char* also converts to bool, and under the
// older variant rules that conversion would win over the FString constructor.
FArgument text(const char* Text) { return FString(Text); }

// Fills the block by position: the argument at index i goes to the parameter at index i, whose
// name is taken from the reflected function. The same list can thus serve a library function and a
// node factory that name their parameters differently.
void setArguments(FFunctionCall& Call, const std::vector<FArgument>& Arguments)
{
    const auto& Parameters = Call.GetFunction()->GetProperties();
    // Fewer arguments than parameters are accepted, because the block also has entries that the
    // caller does not supply, such as ReturnValue.
    ASSERT_LE(Arguments.size(), static_cast<size_t>(Parameters.Num()));
    for (size_t Index = 0; Index < Arguments.size(); ++Index)
    {
        const FString Name = Parameters[static_cast<int32>(Index)]->GetName();
        // Value arrives as a const reference, so decay strips it to the plain type that Param
        // expects. The alternative held by the variant decides the type written: 2121 is stored as
        // int32, true as bool.
        std::visit([&](const auto& Value) { Call.Param<std::decay_t<decltype(Value)>>(*Name) = Value; },
                   Arguments[Index]);
    }
}

// Sets the back-pointer of the node's class in a job.
template <typename NodeClass>
std::function<void(FFTPJobDataStruct&, UObject*)> pointingBack(NodeClass* FFTPJobDataStruct::*Field)
{
    // The cast is unchecked, so the returned function must be given a node of NodeClass. It only
    // stores the pointer and does not touch the node.
    return [Field](FFTPJobDataStruct& Job, UObject* Node) { Job.*Field = static_cast<NodeClass*>(Node); };
}
} // namespace

// The tests act on the one shared UTarnwickBPLibrary::clientTarget, so a test that changes its
// state holds scope objects that undo the change at its end.
class ScriptCallTests : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so that classes and functions can be found by
    // name in each test.
    static void SetUpTestSuite() { startEngineForTests(); }
};

// Each request once: its static function queues the job of the row, and its node factory makes a node whose
// activation queues that same job with only the node's own back-pointer added.
TEST_F(ScriptCallTests, EveryRequestCalledByNameQueuesItsJobFromTheFunctionAndTheNode)
{
    using EType = EFTP_CommandType;
    using EDir = EFTP_ClientDirectoryType;
    // One row drives two calls, to the library function and to the node factory. Both receive the
    // same Arguments, so the two must take their parameters in the same order.
    struct FCase
    {
        // Of TarnwickBPLibrary; null for a request made only as a node.
        const TCHAR* Function;
        // Null together with Factory for a request that has no node, as in the
        // goToParentWorkingDirectory row. PointBack is empty there and is not called, because the
        // node half is skipped.
        const TCHAR* NodeClass;
        const TCHAR* Factory;
        std::vector<FArgument> Arguments;
        // The job as the library function queues it, with no back-pointer set; the node half adds
        // its own to a copy.
        FFTPJobDataStruct Expected;
        std::function<void(FFTPJobDataStruct&, UObject*)> PointBack;
    };
    // Arguments follow the order of the signatures, which differs between similar requests:
    // downloadFile takes the directory type last, after the target, while uploadFile takes it
    // third, before the target.
    const FCase Cases[] = {
        {TEXT("connectToFTP_Server"), TEXT("FTP_ConnectAsyncNode"), TEXT("connectToFTP_ServerAsyncNode"),
         {text("ftp.example"), 2121, text("ann"), text("secret"), true, false},
         job(EType::E_CONNECT,
             [](FFTPJobDataStruct& J) {
                 J.domainOrIP = TEXT("ftp.example");
                 J.port = 2121;
                 J.user = TEXT("ann");
                 J.password = TEXT("secret");
                 J.writeLogs = true;
                 // The opposite of writeLogs, the neighbouring bool argument, so that swapping the
                 // two in the block or in the thunk would show.
                 J.tellServerToUseUTF8 = false;
             }),
         pointingBack(&FFTPJobDataStruct::connectNode)},
        {TEXT("disconnectFTP_Server"), TEXT("FTP_DisconnectAsyncNode"), TEXT("disconnectFTP_ServerAsncNode"), {},
         job(EType::E_DISCONNECT), pointingBack(&FFTPJobDataStruct::disconnectNode)},
        {TEXT("list"), TEXT("FTP_ListDirAsyncNode"), TEXT("listAsyncNode"), {text("pub")},
         job(EType::E_LIST, [](FFTPJobDataStruct& J) { J.sourcePath = TEXT("pub"); }),
         pointingBack(&FFTPJobDataStruct::listDirNode)},
        {TEXT("changeWorkingDirectory"), TEXT("FTP_ChangeDirAsyncNode"), TEXT("changeWorkingDirectoryAsyncNode"),
         {text("a/b")}, job(EType::E_CHANGE_WORKING_DIR, [](FFTPJobDataStruct& J) { J.targetPath = TEXT("a/b"); }),
         pointingBack(&FFTPJobDataStruct::changeDirNode)},
        {TEXT("goToParentWorkingDirectory"), nullptr, nullptr, {},
         job(EType::E_CHANGE_WORKING_DIR, [](FFTPJobDataStruct& J) { J.targetPath = TEXT("../"); }), {}},
        {TEXT("downloadFile"), TEXT("FTP_DownloadFileAsyncNode"), TEXT("downloadFileAsyncNode"),
         {true, text("/pub/x.bin"), text("downloads"), EDir::E_ad},
         job(EType::E_DOWNLOAD,
             [](FFTPJobDataStruct& J) {
                 J.resume = true;
                 J.sourcePath = TEXT("/pub/x.bin");
                 J.targetPath = TEXT("downloads");
                 J.directoryType = EDir::E_ad;
             }),
         pointingBack(&FFTPJobDataStruct::downloadFileNode)},
        {nullptr, TEXT("FTP_DownloadDirAsyncNode"), TEXT("downloadDirectoryAsyncNode"),
         {text("/pub"), text("mirror"), EDir::E_ad, true},
         job(EType::E_DOWNLOAD_DIR,
             [](FFTPJobDataStruct& J) {
                 J.sourcePath = TEXT("/pub");
                 J.targetPath = TEXT("mirror");
                 J.directoryType = EDir::E_ad;
                 J.includingSubdirectories = true;
             }),
         pointingBack(&FFTPJobDataStruct::downloadDirNode)},
        // The local file is the source, the server path the target.
        {TEXT("uploadFile"), TEXT("FTP_UploadFileAsyncNode"), TEXT("uploadFileAsyncNode"),
         {true, text("up/notes.txt"), EDir::E_ad, text("/incoming/")},
         job(EType::E_UPLOAD,
             [](FFTPJobDataStruct& J) {
                 J.resume = true;
                 J.sourcePath = TEXT("up/notes.txt");
                 J.directoryType = EDir::E_ad;
                 J.targetPath = TEXT("/incoming/");
             }),
         pointingBack(&FFTPJobDataStruct::uploadFileNode)},
        // The old name travels in user.
        {TEXT("renameFile"), TEXT("FTP_RenameAsyncNode"), TEXT("renameFileAsyncNode"), {text("A"), text("B")},
         job(EType::E_RENAME,
             [](FFTPJobDataStruct& J) {
                 J.user = TEXT("A");
                 J.newFileName = TEXT("B");
             }),
         pointingBack(&FFTPJobDataStruct::renameNode)},
        {TEXT("deleteFile"), TEXT("FTP_DeleteAsyncNode"), TEXT("deleteFileAsyncNode"), {text("old.txt")},
         job(EType::E_DELETE, [](FFTPJobDataStruct& J) { J.sourcePath = TEXT("old.txt"); }),
         pointingBack(&FFTPJobDataStruct::deleteNode)},
        {TEXT("sendFTP_Command"), TEXT("FTP_CommandAsyncNode"), TEXT("sendFTP_CommandAsyncNode"),
         {text("SITE"), text("HELP")},
         job(EType::E_COMMAND,
             [](FFTPJobDataStruct& J) {
                 J.command = TEXT("SITE");
                 J.commandParameter = TEXT("HELP");
             }),
         pointingBack(&FFTPJobDataStruct::commandNode)},
    };
    for (const FCase& Case : Cases)
    {
        if (Case.Function)
        {
            SCOPED_TRACE(FString(Case.Function).ToUtf8());
            // Must exist before the call in order to catch its job. Each half has its own
            // recorder, so the count of one below refers to this call alone.
            FQueuedJobs Queued;
            UFunction* Function = libraryFunction(Case.Function);
            ASSERT_NE(Function, nullptr);
            FFunctionCall Call(Function);
            setArguments(Call, Case.Arguments);
            ASSERT_TRUE(Call.Invoke());
            // Fatal, because the next line reads Jobs[0], which does not exist if nothing was
            // queued.
            ASSERT_EQ(Queued.Jobs.size(), 1u);
            expectSameJob(Queued.Jobs[0], Case.Expected);
            // The library function hands back the shared client object, which travels through the
            // ReturnValue entry of the block.
            EXPECT_EQ(Call.Param<UTarnwickBPLibrary*>(TEXT("ReturnValue")), UTarnwickBPLibrary::clientTarget);
        }
        if (Case.Factory)
        {
            SCOPED_TRACE(FString(Case.Factory).ToUtf8());
            FQueuedJobs Queued;
            // The factory is a function of the node class itself, not of the library.
            UFunction* Factory = findFunction(Case.NodeClass, Case.Factory);
            ASSERT_NE(Factory, nullptr);
            FFunctionCall Call(Factory);
            setArguments(Call, Case.Arguments);
            ASSERT_TRUE(Call.Invoke());
            UObject* Node = Call.Param<UObject*>(TEXT("ReturnValue"));
            ASSERT_NE(Node, nullptr);
            EXPECT_EQ(Node->GetClass(), findClass(Case.NodeClass));
            // Making the node must not start the request; the job may appear only after Activate.
            EXPECT_TRUE(Queued.Jobs.empty());
            static_cast<UBlueprintAsyncActionBase*>(Node)->Activate();
            // The job never reaches the worker, so the test lets go of the node in its place.
            FTarnwickNodeJobs::releaseAfterJob(Node);
            ASSERT_EQ(Queued.Jobs.size(), 1u);
            // The row is const and cannot know the node's address in advance, so the back-pointer
            // goes into a copy.
            FFTPJobDataStruct Expected = Case.Expected;
            Case.PointBack(Expected, Node);
            expectSameJob(Queued.Jobs[0], Expected);
        }
    }
}

TEST_F(ScriptCallTests, FunctionsWithoutAJobQueueNothingAndAnswerThroughTheBlock)
{
    // Lives through all the blocks below, so the single check at the end covers each of these
    // calls.
    FQueuedJobs Queued;
    // The platform choice and the cancel below go with the test.
    FSocketPlatformScope KeepPlatform;
    FStandInWorkerScope StandInWorker;
    {
        FFunctionCall Call(libraryFunction(TEXT("getFTP_ClientTarget")));
        ASSERT_TRUE(Call.Invoke());
        EXPECT_EQ(Call.Param<UTarnwickBPLibrary*>(TEXT("ReturnValue")), UTarnwickBPLibrary::clientTarget);
    }
    {
        FFunctionCall Call(libraryFunction(TEXT("changeSocketPlatform")));
        Call.Param<ESocketPlatformFTP>(TEXT("platform")) = ESocketPlatformFTP::SYSTEM;
        ASSERT_TRUE(Call.Invoke());
        // The client keeps the choice as an atomic integer, hence the comparison with the enum
        // value cast to uint8.
        EXPECT_EQ(UTarnwickBPLibrary::clientTarget->socketPlatform.load(), static_cast<uint8>(ESocketPlatformFTP::SYSTEM));
    }
    {
        // Checks the starting state first; otherwise a flag that was already false would make the
        // cancel appear to work.
        ASSERT_TRUE(UTarnwickBPLibrary::clientTarget->ftpThread->isTransferPermitted());
        FFunctionCall Call(libraryFunction(TEXT("cancelFileTransfer")));
        ASSERT_TRUE(Call.Invoke());
        EXPECT_FALSE(UTarnwickBPLibrary::clientTarget->ftpThread->isTransferPermitted());
    }
    {
        // The out parameters come back exactly as a native call leaves them.
        const FString Line = TEXT("drwxr-xr-x 2 ftp ftp 4096 Jan 01 10:00 pub");
        FFunctionCall Call(libraryFunction(TEXT("breakDirectoryList")));
        Call.Param<EFTP_ClientParseDirectoryType>(TEXT("type")) = EFTP_ClientParseDirectoryType::E_LINUX;
        Call.Param<FString>(TEXT("directoryLine")) = Line;
        // Seeds the out parameter with a marker. The native call below starts from the same text,
        // so the two agree whether the parser overwrites the name or leaves it alone.
        Call.Param<FString>(TEXT("name")) = TEXT("unchanged unless the parser writes it");
        ASSERT_TRUE(Call.Invoke());
        bool IsDirectory = false;
        FString Permissions, Hardlinks, Owner, Group, Date1, Date2, Date3;
        FString Name = TEXT("unchanged unless the parser writes it");
        int64 Size = 0;
        // The direct call supplies the expected values, so the test checks how the parameters
        // travel through the block and does not depend on what the parser makes of the line.
        UTarnwickBPLibrary::breakDirectoryList(EFTP_ClientParseDirectoryType::E_LINUX, Line, IsDirectory, Permissions,
                                               Hardlinks, Owner, Group, Size, Date1, Date2, Date3, Name);
        EXPECT_EQ(Call.Param<bool>(TEXT("isDirectory")), IsDirectory);
        EXPECT_EQ(Call.Param<FString>(TEXT("permissions")), Permissions);
        EXPECT_EQ(Call.Param<int64>(TEXT("size")), Size);
        EXPECT_EQ(Call.Param<FString>(TEXT("date3")), Date3);
        EXPECT_EQ(Call.Param<FString>(TEXT("name")), Name);
    }
    {
        // The member functions named after the events run and do nothing.
        FFunctionCall Call(libraryFunction(TEXT("Corvane_ListCurrentDirectoryDelegate")));
        Call.Param<TArray<FString>>(TEXT("fileList")) = {TEXT("a")};
        // A member function needs an object to run on, so the client is passed, unlike in the
        // calls above.
        ASSERT_TRUE(Call.Invoke(UTarnwickBPLibrary::clientTarget));
    }
    EXPECT_TRUE(Queued.Jobs.empty());
}

// The parameter block the registry lays out for a signature is the block that a native broadcast hands the
// handlers, so that a handler bound by reflection reads each parameter where the broadcast put it.
TEST_F(ScriptCallTests, SignatureBlocksAreLaidOutLikeTheBroadcastBlocks)
{
    // Size and Offsets come from the compiler through sizeof and offsetof, and are compared with
    // what the registry computed for the signature of the same row.
    struct FLayout
    {
        const TCHAR* Class;
        const TCHAR* Signature;
        size_t Size;
        // In parameter order. Comparing whole vectors also catches a missing or an extra
        // parameter.
        std::vector<size_t> Offsets;
    };
// The trailing arguments become the offset list. For a block with one parameter the row passes a
// plain 0, which gives a list of one element with value 0, the offset of the first member, and not
// an empty list.
#define LAYOUT(ClassName, Name, Params, ...)                                                                       \
    FLayout { TEXT(ClassName), TEXT(Name), sizeof(Params), {__VA_ARGS__} }
#define AT(Params, Member) offsetof(Params, Member)
    using FReply = FCorvaneConnectionEventDelegate_Params;
    using FGoTo = FCorvaneGoToDirectoryEventDelegate_Params;
    using FProgress = FCorvane_DownloadDelegate_Params;
    using FFile = FFTPDownloadFileDelegate_Params;
    using FDir = FFTPDownloadDirDelegate_Params;
    using FListed = FFTPListDirDelegate_Params;
    // The upload signature is checked against the download delegate's structure, so a change to
    // the parameters of either one has to keep both layouts equal.
    const FLayout Layouts[] = {
        LAYOUT("TarnwickBPLibrary", "CorvaneConnectionEventDelegate__DelegateSignature", FReply, AT(FReply, success),
               AT(FReply, code), AT(FReply, serverMessage)),
        LAYOUT("TarnwickBPLibrary", "CorvaneGoToDirectoryEventDelegate__DelegateSignature", FGoTo, AT(FGoTo, success),
               AT(FGoTo, code), AT(FGoTo, serverMessage), AT(FGoTo, currentDir)),
        LAYOUT("TarnwickBPLibrary", "Corvane_ListCurrentDirectoryDelegate__DelegateSignature",
               FCorvane_ListCurrentDirectoryDelegate_Params, 0),
        LAYOUT("TarnwickBPLibrary", "Corvane_UploadDelegate__DelegateSignature", FProgress, AT(FProgress, end),
               AT(FProgress, megabyteLeft), AT(FProgress, megabyteSent), AT(FProgress, percent),
               AT(FProgress, speedInMegabit)),
        LAYOUT("FTP_ListDirAsyncNode", "FTPListDirDelegate__DelegateSignature", FListed, AT(FListed, result),
               AT(FListed, errorMessage)),
        LAYOUT("FTP_DownloadFileAsyncNode", "FTPDownloadFileDelegate__DelegateSignature", FFile,
               AT(FFile, errorMessage), AT(FFile, megabyteLeft), AT(FFile, megabyteSent), AT(FFile, percent),
               AT(FFile, speedInMegabit)),
        LAYOUT("FTP_DownloadDirAsyncNode", "FTPDownloadDirDelegate__DelegateSignature", FDir, AT(FDir, errorMessage),
               AT(FDir, filesToDownload), AT(FDir, filesDownloaded), AT(FDir, percent), AT(FDir, filePercent),
               AT(FDir, file), AT(FDir, speedInMegabit)),
        LAYOUT("FTP_CommandAsyncNode", "FTPCommandDelegate__DelegateSignature", FFTPCommandDelegate_Params, 0),
    };
#undef AT
#undef LAYOUT
    for (const FLayout& Layout : Layouts)
    {
        SCOPED_TRACE(FString(Layout.Signature).ToUtf8());
        UFunction* Signature = findFunction(Layout.Class, Layout.Signature);
        ASSERT_NE(Signature, nullptr);
        EXPECT_EQ(static_cast<size_t>(Signature->ParmsSize), Layout.Size);
        std::vector<size_t> Offsets;
        // Walks the parameters in the registry's own order, so a reordered signature fails even
        // when its total size is unchanged.
        for (const auto& Parameter : Signature->GetProperties())
            Offsets.push_back(static_cast<size_t>(Parameter->GetOffset()));
        EXPECT_EQ(Offsets, Layout.Offsets);
    }

    // A handler bound through the event property reads what the node's pin broadcasts.
    UFTP_DownloadDirAsyncNode* Node = UFTP_DownloadDirAsyncNode::downloadDirectoryAsyncNode(
        FString(), FString(), EFTP_ClientDirectoryType::E_gd, false);
    // The test holds only a raw pointer, which does not keep the object from garbage collection.
    // Rooting does, until the matching RemoveFromRoot at the end.
    Node->AddToRoot();
    const auto* Pin = CastField<FMulticastInlineDelegateProperty>(
        Node->GetClass()->FindPropertyByName(FName(TEXT("OnFileProgress"))));
    // The handler gets an untyped block; this signature tells it where each parameter lies.
    UFunction* Signature = Pin->GetSignatureFunction();
    FString File;
    int32 FilePercent = 0;
    // The lambda captures locals by reference, so the broadcast has to happen while this function
    // is still running.
    Pin->GetMulticastDelegate(Node)->AddBinding(Node, FName(TEXT("handler")), [&](void* Block) {
        // ContainerPtrToValuePtr adds the property's offset to the start of the block; a wrong
        // offset would read another parameter's bytes as a string.
        File = *static_cast<FString*>(Signature->FindPropertyByName(FName(TEXT("file")))->ContainerPtrToValuePtr(Block));
        FilePercent = *static_cast<int32*>(
            Signature->FindPropertyByName(FName(TEXT("filePercent")))->ContainerPtrToValuePtr(Block));
    });
    // In signature order: no error, 3 files to download, 1 downloaded, 33 percent overall, 57
    // percent of the current file, its name and the speed. The two percentages differ, so reading
    // the neighbouring integer would give 33 and fail.
    Node->OnFileProgress.Broadcast(FString(), 3, 1, 33, 57, FString(TEXT("b.txt")), 1.5f);
    EXPECT_EQ(File, FString(TEXT("b.txt")));
    EXPECT_EQ(FilePercent, 57);
    Node->RemoveFromRoot();
}

// Drives the type-erased operations on raw memory, the way generic code does that knows a
// structure only through its reflection data.
TEST_F(ScriptCallTests, JobStructureOperationsConstructAndCopyRecords)
{
    const UScriptStruct::ICppStructOps* Ops = StaticStruct<FFTPJobDataStruct>()->GetCppStructOps();
    // Plain bytes, aligned for the structure: no constructor or destructor runs unless the test
    // asks for it.
    alignas(FFTPJobDataStruct) unsigned char Memory[3][sizeof(FFTPJobDataStruct)];
    // Fills the memory with a non-zero pattern, so that a field which Construct leaves unset would
    // differ from a default job instead of passing as zero.
    std::memset(Memory, 0xA5, sizeof(Memory));
    auto* Records = reinterpret_cast<FFTPJobDataStruct*>(Memory);
    for (int32 I = 0; I < 3; ++I)
        Ops->Construct(&Records[I]);
    for (int32 I = 0; I < 3; ++I)
        expectSameJob(Records[I], FFTPJobDataStruct());

    // Each source record sets a different field, so a copy that takes the wrong record or stops
    // early shows up.
    FFTPJobDataStruct Source[3];
    Source[0].domainOrIP = TEXT("a");
    Source[1].port = 990;
    // Any distinct non-null address will do, since the pointer is only copied and compared.
    Source[2].renameNode = reinterpret_cast<UFTP_RenameAsyncNode*>(Source);
    // A count of zero succeeds and leaves the destination alone: Records[0].domainOrIP stays empty
    // although the source holds "a".
    EXPECT_TRUE(Ops->Copy(Records, Source, 0));
    expectSameJob(Records[0], FFTPJobDataStruct());
    EXPECT_TRUE(Ops->Copy(Records, Source, 3));
    for (int32 I = 0; I < 3; ++I)
        expectSameJob(Records[I], Source[I]);
    // Changes the copy and then looks at the source, which shows that the two do not share their
    // string.
    Records[0].domainOrIP = TEXT("changed");
    EXPECT_EQ(Source[0].domainOrIP, FString(TEXT("a")));

    // The hash is 0 even though the record has content, so it cannot tell one job from another.
    EXPECT_EQ(Ops->GetStructTypeHash(&Records[0]), 0u);
    // The byte array destroys nothing by itself, so the strings held by the records would leak
    // without this. The Source records are ordinary objects and clean up on their own.
    for (int32 I = 0; I < 3; ++I)
        Ops->Destruct(&Records[I]);
}

namespace
{
// Stands in for a class of the package: its getter notes the memory tag it runs under.
struct FTagProbeClass
{
    // Static, because StaticClass is called without an instance and has nowhere else to leave its
    // notes; the test resets both values before each registration.
    static inline int32 Calls = 0;
    static inline uint8 TagSeen = 0;
    static UClass* StaticClass()
    {
        ++Calls;
        TagSeen = currentMemoryTag();
        // Null is enough here, as the test looks only at the call count and the tag.
        return nullptr;
    }
};
} // namespace

TEST_F(ScriptCallTests, RegisteringADeferredClassRecordRunsTheGetterUnderTheObjectTagWhileTheTrackerIsActive)
{
    const TarnwickReflection::TDeferredClassRecord<FTagProbeClass> Record;
    // Turns the tracker off however the test ends, so that later tests do not run with it active.
    const FOnScopeExit TrackerOff([] { setMemoryTrackerActive(false); });
    for (const bool Active : {true, false})
    {
        SCOPED_TRACE(Active ? "tracker active" : "tracker inactive");
        setMemoryTrackerActive(Active);
        FTagProbeClass::Calls = 0;
        // A value that neither case expects. With 0 as the start, the inactive case could not tell
        // a tag that was read as 0 from one that was never noted.
        FTagProbeClass::TagSeen = 0xFF;
        Record.Register();
        // The same record is registered in both rounds, and the getter has to run once in each;
        // the record does not skip a repeated registration.
        EXPECT_EQ(FTagProbeClass::Calls, 1);
        EXPECT_EQ(FTagProbeClass::TagSeen, Active ? MemoryTagUObject : 0);
        // The scope closes with the getter.
        EXPECT_EQ(currentMemoryTag(), 0);
    }
    EXPECT_EQ(FString(Record.ClassPackage()), FString(TEXT("/Script/Tarnwick")));
}
