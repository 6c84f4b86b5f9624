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
#include <vector>

namespace
{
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

FFTPJobDataStruct job(EFTP_CommandType Type, const std::function<void(FFTPJobDataStruct&)>& Fill = {})
{
    FFTPJobDataStruct Job;
    Job.commandType = Type;
    if (Fill)
        Fill(Job);
    return Job;
}

UFunction* libraryFunction(const TCHAR* Name) { return findFunction(TEXT("TarnwickBPLibrary"), Name); }
} // namespace

class ScriptCallTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

TEST_F(ScriptCallTests, EveryStaticJobFunctionCalledByNameQueuesItsJob)
{
    using EType = EFTP_CommandType;
    struct FCase
    {
        const TCHAR* Function;
        std::function<void(FFunctionCall&)> Arguments;
        FFTPJobDataStruct Expected;
    };
    const FCase Cases[] = {
        {TEXT("connectToFTP_Server"),
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("domainOrIP")) = TEXT("ftp.example");
             Call.Param<int32>(TEXT("port")) = 2121;
             Call.Param<FString>(TEXT("user")) = TEXT("ann");
             Call.Param<FString>(TEXT("password")) = TEXT("secret");
             Call.Param<bool>(TEXT("writeLogs")) = true;
             Call.Param<bool>(TEXT("tellServerToUseUTF8")) = false;
         },
         job(EType::E_CONNECT,
             [](FFTPJobDataStruct& J) {
                 J.domainOrIP = TEXT("ftp.example");
                 J.port = 2121;
                 J.user = TEXT("ann");
                 J.password = TEXT("secret");
                 J.writeLogs = true;
                 J.tellServerToUseUTF8 = false;
             })},
        {TEXT("disconnectFTP_Server"), {}, job(EType::E_DISCONNECT)},
        {TEXT("list"), [](FFunctionCall& Call) { Call.Param<FString>(TEXT("optionalDirectoryOrFile")) = TEXT("pub"); },
         job(EType::E_LIST, [](FFTPJobDataStruct& J) { J.sourcePath = TEXT("pub"); })},
        {TEXT("changeWorkingDirectory"), [](FFunctionCall& Call) { Call.Param<FString>(TEXT("directory")) = TEXT("a/b"); },
         job(EType::E_CHANGE_WORKING_DIR, [](FFTPJobDataStruct& J) { J.targetPath = TEXT("a/b"); })},
        {TEXT("goToParentWorkingDirectory"), {},
         job(EType::E_CHANGE_WORKING_DIR, [](FFTPJobDataStruct& J) { J.targetPath = TEXT("../"); })},
        {TEXT("downloadFile"),
         [](FFunctionCall& Call) {
             Call.Param<bool>(TEXT("resume")) = true;
             Call.Param<FString>(TEXT("filePathWithFileOnServer")) = TEXT("/pub/x.bin");
             Call.Param<FString>(TEXT("downloadDir")) = TEXT("downloads");
             Call.Param<EFTP_ClientDirectoryType>(TEXT("directoryType")) = EFTP_ClientDirectoryType::E_ad;
         },
         job(EType::E_DOWNLOAD,
             [](FFTPJobDataStruct& J) {
                 J.resume = true;
                 J.sourcePath = TEXT("/pub/x.bin");
                 J.targetPath = TEXT("downloads");
                 J.directoryType = EFTP_ClientDirectoryType::E_ad;
             })},
        {TEXT("uploadFile"),
         [](FFunctionCall& Call) {
             Call.Param<bool>(TEXT("resume")) = false;
             Call.Param<FString>(TEXT("localFilePathWithFile")) = TEXT("up/notes.txt");
             Call.Param<EFTP_ClientDirectoryType>(TEXT("directoryType")) = EFTP_ClientDirectoryType::E_gd;
             Call.Param<FString>(TEXT("filePathOnServer")) = TEXT("/incoming/");
         },
         job(EType::E_UPLOAD,
             [](FFTPJobDataStruct& J) {
                 J.sourcePath = TEXT("up/notes.txt");
                 J.targetPath = TEXT("/incoming/");
             })},
        {TEXT("renameFile"),
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("oldFileName")) = TEXT("A");
             Call.Param<FString>(TEXT("newFileName")) = TEXT("B");
         },
         job(EType::E_RENAME,
             [](FFTPJobDataStruct& J) {
                 J.user = TEXT("A");
                 J.newFileName = TEXT("B");
             })},
        {TEXT("deleteFile"), [](FFunctionCall& Call) { Call.Param<FString>(TEXT("fileName")) = TEXT("old.txt"); },
         job(EType::E_DELETE, [](FFTPJobDataStruct& J) { J.sourcePath = TEXT("old.txt"); })},
        {TEXT("sendFTP_Command"),
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("command")) = TEXT("SITE");
             Call.Param<FString>(TEXT("optionalParamter")) = TEXT("HELP");
         },
         job(EType::E_COMMAND,
             [](FFTPJobDataStruct& J) {
                 J.command = TEXT("SITE");
                 J.commandParameter = TEXT("HELP");
             })},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(FString(Case.Function).ToUtf8());
        FQueuedJobs Queued;
        UFunction* Function = libraryFunction(Case.Function);
        ASSERT_NE(Function, nullptr);
        FFunctionCall Call(Function);
        if (Case.Arguments)
            Case.Arguments(Call);
        ASSERT_TRUE(Call.Invoke());
        ASSERT_EQ(Queued.Jobs.size(), 1u);
        expectSameJob(Queued.Jobs[0], Case.Expected);
        EXPECT_EQ(Call.Param<UTarnwickBPLibrary*>(TEXT("ReturnValue")), UTarnwickBPLibrary::clientTarget);
    }
}

TEST_F(ScriptCallTests, FunctionsWithoutAJobQueueNothingAndAnswerThroughTheBlock)
{
    FQueuedJobs Queued;
    {
        FFunctionCall Call(libraryFunction(TEXT("getFTP_ClientTarget")));
        ASSERT_TRUE(Call.Invoke());
        EXPECT_EQ(Call.Param<UTarnwickBPLibrary*>(TEXT("ReturnValue")), UTarnwickBPLibrary::clientTarget);
    }
    {
        FFunctionCall Call(libraryFunction(TEXT("changeSocketPlatform")));
        Call.Param<ESocketPlatformFTP>(TEXT("platform")) = ESocketPlatformFTP::SYSTEM;
        ASSERT_TRUE(Call.Invoke());
        EXPECT_EQ(UTarnwickBPLibrary::clientTarget->socketPlatform.load(), static_cast<uint8>(ESocketPlatformFTP::SYSTEM));
    }
    {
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
        Call.Param<FString>(TEXT("name")) = TEXT("unchanged unless the parser writes it");
        ASSERT_TRUE(Call.Invoke());
        bool IsDirectory = false;
        FString Permissions, Hardlinks, Owner, Group, Date1, Date2, Date3;
        FString Name = TEXT("unchanged unless the parser writes it");
        int64 Size = 0;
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
        ASSERT_TRUE(Call.Invoke(UTarnwickBPLibrary::clientTarget));
    }
    EXPECT_TRUE(Queued.Jobs.empty());
}

TEST_F(ScriptCallTests, EveryNodeFactoryCalledByNameMakesANodeWhoseActivationQueuesItsJob)
{
    using EType = EFTP_CommandType;
    struct FCase
    {
        const TCHAR* Class;
        const TCHAR* Factory;
        std::function<void(FFunctionCall&)> Arguments;
        std::function<FFTPJobDataStruct(UObject* Node)> Expected;
    };
    auto strings = [](std::initializer_list<std::pair<const TCHAR*, const TCHAR*>> List) {
        return [Values = std::vector(List)](FFunctionCall& Call) {
            for (const auto& [Name, Value] : Values)
                Call.Param<FString>(Name) = Value;
        };
    };
    const FCase Cases[] = {
        {TEXT("FTP_ConnectAsyncNode"), TEXT("connectToFTP_ServerAsyncNode"),
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("domainOrIP")) = TEXT("::1");
             Call.Param<int32>(TEXT("port")) = 21;
             Call.Param<FString>(TEXT("user")) = TEXT("u");
             Call.Param<bool>(TEXT("writeLogs")) = true;
             Call.Param<bool>(TEXT("tellServerToUseUTF8")) = true;
         },
         [](UObject* Node) {
             return job(EType::E_CONNECT, [Node](FFTPJobDataStruct& J) {
                 J.connectNode = static_cast<UFTP_ConnectAsyncNode*>(Node);
                 J.domainOrIP = TEXT("::1");
                 J.user = TEXT("u");
                 J.writeLogs = true;
             });
         }},
        {TEXT("FTP_DisconnectAsyncNode"), TEXT("disconnectFTP_ServerAsncNode"), {},
         [](UObject* Node) {
             return job(EType::E_DISCONNECT,
                        [Node](FFTPJobDataStruct& J) { J.disconnectNode = static_cast<UFTP_DisconnectAsyncNode*>(Node); });
         }},
        {TEXT("FTP_ListDirAsyncNode"), TEXT("listAsyncNode"), strings({{TEXT("optionalDirectoryOrFile"), TEXT("d")}}),
         [](UObject* Node) {
             return job(EType::E_LIST, [Node](FFTPJobDataStruct& J) {
                 J.listDirNode = static_cast<UFTP_ListDirAsyncNode*>(Node);
                 J.sourcePath = TEXT("d");
             });
         }},
        {TEXT("FTP_ChangeDirAsyncNode"), TEXT("changeWorkingDirectoryAsyncNode"), strings({{TEXT("directory"), TEXT("d")}}),
         [](UObject* Node) {
             return job(EType::E_CHANGE_WORKING_DIR, [Node](FFTPJobDataStruct& J) {
                 J.changeDirNode = static_cast<UFTP_ChangeDirAsyncNode*>(Node);
                 J.targetPath = TEXT("d");
             });
         }},
        {TEXT("FTP_RenameAsyncNode"), TEXT("renameFileAsyncNode"),
         strings({{TEXT("oldFileName"), TEXT("A")}, {TEXT("newFileName"), TEXT("B")}}),
         [](UObject* Node) {
             return job(EType::E_RENAME, [Node](FFTPJobDataStruct& J) {
                 J.renameNode = static_cast<UFTP_RenameAsyncNode*>(Node);
                 J.user = TEXT("A");
                 J.newFileName = TEXT("B");
             });
         }},
        {TEXT("FTP_DeleteAsyncNode"), TEXT("deleteFileAsyncNode"), strings({{TEXT("fileName"), TEXT("f")}}),
         [](UObject* Node) {
             return job(EType::E_DELETE, [Node](FFTPJobDataStruct& J) {
                 J.deleteNode = static_cast<UFTP_DeleteAsyncNode*>(Node);
                 J.sourcePath = TEXT("f");
             });
         }},
        {TEXT("FTP_CommandAsyncNode"), TEXT("sendFTP_CommandAsyncNode"),
         strings({{TEXT("command"), TEXT("NOOP")}, {TEXT("optionalParamter"), TEXT("")}}),
         [](UObject* Node) {
             return job(EType::E_COMMAND, [Node](FFTPJobDataStruct& J) {
                 J.commandNode = static_cast<UFTP_CommandAsyncNode*>(Node);
                 J.command = TEXT("NOOP");
             });
         }},
        {TEXT("FTP_DownloadFileAsyncNode"), TEXT("downloadFileAsyncNode"),
         [](FFunctionCall& Call) {
             Call.Param<bool>(TEXT("resume")) = true;
             Call.Param<FString>(TEXT("filePathWithFileOnServer")) = TEXT("/f");
             Call.Param<FString>(TEXT("downloadDir")) = TEXT("dl");
             Call.Param<EFTP_ClientDirectoryType>(TEXT("directoryType")) = EFTP_ClientDirectoryType::E_ad;
         },
         [](UObject* Node) {
             return job(EType::E_DOWNLOAD, [Node](FFTPJobDataStruct& J) {
                 J.downloadFileNode = static_cast<UFTP_DownloadFileAsyncNode*>(Node);
                 J.resume = true;
                 J.sourcePath = TEXT("/f");
                 J.targetPath = TEXT("dl");
                 J.directoryType = EFTP_ClientDirectoryType::E_ad;
             });
         }},
        {TEXT("FTP_DownloadDirAsyncNode"), TEXT("downloadDirectoryAsyncNode"),
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("optionalFilePathOnServer")) = TEXT("/pub");
             Call.Param<FString>(TEXT("localDownloadDir")) = TEXT("mirror");
             Call.Param<bool>(TEXT("includingSubdirectories")) = true;
         },
         [](UObject* Node) {
             return job(EType::E_DOWNLOAD_DIR, [Node](FFTPJobDataStruct& J) {
                 J.downloadDirNode = static_cast<UFTP_DownloadDirAsyncNode*>(Node);
                 J.sourcePath = TEXT("/pub");
                 J.targetPath = TEXT("mirror");
                 J.includingSubdirectories = true;
             });
         }},
        {TEXT("FTP_UploadFileAsyncNode"), TEXT("uploadFileAsyncNode"),
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("filePathWithFile")) = TEXT("up/a.txt");
             Call.Param<FString>(TEXT("filePathOnServer")) = TEXT("/");
         },
         [](UObject* Node) {
             return job(EType::E_UPLOAD, [Node](FFTPJobDataStruct& J) {
                 J.uploadFileNode = static_cast<UFTP_UploadFileAsyncNode*>(Node);
                 J.sourcePath = TEXT("up/a.txt");
                 J.targetPath = TEXT("/");
             });
         }},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(FString(Case.Factory).ToUtf8());
        FQueuedJobs Queued;
        UFunction* Factory = findFunction(Case.Class, Case.Factory);
        ASSERT_NE(Factory, nullptr);
        FFunctionCall Call(Factory);
        if (Case.Arguments)
            Case.Arguments(Call);
        ASSERT_TRUE(Call.Invoke());
        UObject* Node = Call.Param<UObject*>(TEXT("ReturnValue"));
        ASSERT_NE(Node, nullptr);
        EXPECT_EQ(Node->GetClass(), findClass(Case.Class));
        EXPECT_TRUE(Queued.Jobs.empty());
        static_cast<UBlueprintAsyncActionBase*>(Node)->Activate();
        ASSERT_EQ(Queued.Jobs.size(), 1u);
        expectSameJob(Queued.Jobs[0], Case.Expected(Node));
    }
}

// The parameter block the registry lays out for a signature is the block that a native broadcast hands the
// handlers, so that a handler bound by reflection reads each parameter where the broadcast put it.
TEST_F(ScriptCallTests, SignatureBlocksAreLaidOutLikeTheBroadcastBlocks)
{
    struct FLayout
    {
        const TCHAR* Class;
        const TCHAR* Signature;
        size_t Size;
        std::vector<size_t> Offsets;
    };
#define LAYOUT(ClassName, Name, Params, ...)                                                                       \
    FLayout { TEXT(ClassName), TEXT(Name), sizeof(Params), {__VA_ARGS__} }
#define AT(Params, Member) offsetof(Params, Member)
    using FReply = FCorvaneConnectionEventDelegate_Params;
    using FGoTo = FCorvaneGoToDirectoryEventDelegate_Params;
    using FProgress = FCorvane_DownloadDelegate_Params;
    using FFile = FFTPDownloadFileDelegate_Params;
    using FDir = FFTPDownloadDirDelegate_Params;
    using FListed = FFTPListDirDelegate_Params;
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
        for (const auto& Parameter : Signature->GetProperties())
            Offsets.push_back(static_cast<size_t>(Parameter->GetOffset()));
        EXPECT_EQ(Offsets, Layout.Offsets);
    }

    // A handler bound through the event property reads what the node's pin broadcasts.
    UFTP_DownloadDirAsyncNode* Node = UFTP_DownloadDirAsyncNode::downloadDirectoryAsyncNode(
        FString(), FString(), EFTP_ClientDirectoryType::E_gd, false);
    Node->AddToRoot();
    const auto* Pin = CastField<FMulticastInlineDelegateProperty>(
        Node->GetClass()->FindPropertyByName(FName(TEXT("OnFileProgress"))));
    UFunction* Signature = Pin->GetSignatureFunction();
    FString File;
    int32 FilePercent = 0;
    Pin->GetMulticastDelegate(Node)->AddBinding(Node, FName(TEXT("handler")), [&](void* Block) {
        File = *static_cast<FString*>(Signature->FindPropertyByName(FName(TEXT("file")))->ContainerPtrToValuePtr(Block));
        FilePercent = *static_cast<int32*>(
            Signature->FindPropertyByName(FName(TEXT("filePercent")))->ContainerPtrToValuePtr(Block));
    });
    Node->OnFileProgress.Broadcast(FString(), 3, 1, 33, 57, FString(TEXT("b.txt")), 1.5f);
    EXPECT_EQ(File, FString(TEXT("b.txt")));
    EXPECT_EQ(FilePercent, 57);
    Node->RemoveFromRoot();
}

TEST_F(ScriptCallTests, JobStructureOperationsConstructAndCopyRecords)
{
    const UScriptStruct::ICppStructOps* Ops = StaticStruct<FFTPJobDataStruct>()->GetCppStructOps();
    alignas(FFTPJobDataStruct) unsigned char Memory[3][sizeof(FFTPJobDataStruct)];
    std::memset(Memory, 0xA5, sizeof(Memory));
    auto* Records = reinterpret_cast<FFTPJobDataStruct*>(Memory);
    for (int32 I = 0; I < 3; ++I)
        Ops->Construct(&Records[I]);
    for (int32 I = 0; I < 3; ++I)
        expectSameJob(Records[I], FFTPJobDataStruct());

    FFTPJobDataStruct Source[3];
    Source[0].domainOrIP = TEXT("a");
    Source[1].port = 990;
    Source[2].renameNode = reinterpret_cast<UFTP_RenameAsyncNode*>(Source);
    EXPECT_TRUE(Ops->Copy(Records, Source, 0));
    expectSameJob(Records[0], FFTPJobDataStruct());
    EXPECT_TRUE(Ops->Copy(Records, Source, 3));
    for (int32 I = 0; I < 3; ++I)
        expectSameJob(Records[I], Source[I]);
    Records[0].domainOrIP = TEXT("changed");
    EXPECT_EQ(Source[0].domainOrIP, FString(TEXT("a")));

    EXPECT_EQ(Ops->GetStructTypeHash(&Records[0]), 0u);
    for (int32 I = 0; I < 3; ++I)
        Ops->Destruct(&Records[I]);
}

namespace
{
// Stands in for a class of the package: its getter notes the memory tag it runs under.
struct FTagProbeClass
{
    static inline int32 Calls = 0;
    static inline uint8 TagSeen = 0;
    static UClass* StaticClass()
    {
        ++Calls;
        TagSeen = currentMemoryTag();
        return nullptr;
    }
};
} // namespace

TEST_F(ScriptCallTests, RegisteringADeferredClassRecordRunsTheGetterUnderTheObjectTagWhileTheTrackerIsActive)
{
    const TarnwickReflection::TDeferredClassRecord<FTagProbeClass> Record;
    const FOnScopeExit TrackerOff([] { setMemoryTrackerActive(false); });
    for (const bool Active : {true, false})
    {
        SCOPED_TRACE(Active ? "tracker active" : "tracker inactive");
        setMemoryTrackerActive(Active);
        FTagProbeClass::Calls = 0;
        FTagProbeClass::TagSeen = 0xFF;
        Record.Register();
        EXPECT_EQ(FTagProbeClass::Calls, 1);
        EXPECT_EQ(FTagProbeClass::TagSeen, Active ? MemoryTagUObject : 0);
        // The scope closes with the getter.
        EXPECT_EQ(currentMemoryTag(), 0);
    }
    EXPECT_EQ(FString(Record.ClassPackage()), FString(TEXT("/Script/Tarnwick")));
}
