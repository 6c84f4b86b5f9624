// The reflection records of the package "/Script/Tarnwick": the client library class, the ten node classes, the
// resolver class, the enumerations and the job structure, and the order in which they are queued at start-up.

#include "DNSClientFTP.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickReflectionTables.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

// The event offsets are taken with offsetof from classes that have virtual functions and so are not
// standard-layout; without virtual bases their members still sit at fixed offsets.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace TarnwickReflection;

// ---- Enumerations ---------------------------------------------------------------------------------------------

template <>
struct TarnwickReflection::TReflectedEnum<EFTP_ClientDirectoryType>
{
    static constexpr const char* Name = "EFTP_ClientDirectoryType";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFTP_ClientDirectoryType, E_gd),
        TARNWICK_ENUMERATOR(EFTP_ClientDirectoryType, E_ad),
    };
};

// The value picks the column layout in breakDirectoryList: E_LINUX needs at least nine
// blank-separated pieces in a line, E_WINDOWS at least four.
template <>
struct TarnwickReflection::TReflectedEnum<EFTP_ClientParseDirectoryType>
{
    static constexpr const char* Name = "EFTP_ClientParseDirectoryType";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFTP_ClientParseDirectoryType, E_LINUX),
        TARNWICK_ENUMERATOR(EFTP_ClientParseDirectoryType, E_WINDOWS),
    };
};

template <>
struct TarnwickReflection::TReflectedEnum<EFTP_CommandType>
{
    static constexpr const char* Name = "EFTP_CommandType";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_NONE),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_CONNECT),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_DISCONNECT),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_LIST),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_CHANGE_WORKING_DIR),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_DOWNLOAD),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_DOWNLOAD_DIR),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_UPLOAD),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_RENAME),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_DELETE),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_FILE_INFO),
        TARNWICK_ENUMERATOR(EFTP_CommandType, E_COMMAND),
    };
};

template <>
struct TarnwickReflection::TReflectedEnum<EFTP_DataMode>
{
    static constexpr const char* Name = "EFTP_DataMode";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFTP_DataMode, E_NONE),
        TARNWICK_ENUMERATOR(EFTP_DataMode, E_ASCII),
        TARNWICK_ENUMERATOR(EFTP_DataMode, E_BINARY),
    };
};

template <>
struct TarnwickReflection::TReflectedEnum<EFTP_IPType>
{
    static constexpr const char* Name = "EFTP_IPType";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFTP_IPType, E_NONE),
        TARNWICK_ENUMERATOR(EFTP_IPType, E_IPv4),
        TARNWICK_ENUMERATOR(EFTP_IPType, E_IPv6),
    };
};

template <>
struct TarnwickReflection::TReflectedEnum<ESocketPlatformFTP>
{
    static constexpr const char* Name = "ESocketPlatformFTP";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(ESocketPlatformFTP, DEFAULT),
        TARNWICK_ENUMERATOR(ESocketPlatformFTP, SYSTEM),
    };
};

// This and the five specializations below forward to enumGetter for the same type, so code that
// asks through StaticEnum gets the object which that getter hands out.
template <>
UEnum* StaticEnum<ESocketPlatformFTP>()
{
    return enumGetter<ESocketPlatformFTP>();
}
template <>
UEnum* StaticEnum<EFTP_ClientParseDirectoryType>()
{
    return enumGetter<EFTP_ClientParseDirectoryType>();
}
template <>
UEnum* StaticEnum<EFTP_ClientDirectoryType>()
{
    return enumGetter<EFTP_ClientDirectoryType>();
}
template <>
UEnum* StaticEnum<EFTP_CommandType>()
{
    return enumGetter<EFTP_CommandType>();
}
template <>
UEnum* StaticEnum<EFTP_DataMode>()
{
    return enumGetter<EFTP_DataMode>();
}
template <>
UEnum* StaticEnum<EFTP_IPType>()
{
    return enumGetter<EFTP_IPType>();
}

// ---- Parameter lists --------------------------------------------------------------------------------------------

namespace
{
// These types are constexpr so that the tables below can use them as constants. For a parameter of
// an enumeration type, appendParameter writes two records instead of one.
constexpr FType DirectoryType = enumType<EFTP_ClientDirectoryType>();
constexpr FType ParseDirectoryType = enumType<EFTP_ClientParseDirectoryType>();
constexpr FType SocketPlatform = enumType<ESocketPlatformFTP>();
// Short names for the tables' third column; passingFlags turns them into engine flags. Const marks
// a by-value input that is not changed, Out a result written back to the caller, and ConstRef an
// input passed by reference.
constexpr EPass Const = EPass::ConstValue;
constexpr EPass Out = EPass::Out;
constexpr EPass ConstRef = EPass::ConstRef;

// Shared by the client's connectToFTP_Server and the connect node's factory, so an edit here
// changes both. The order of a list is the order in which parameterRecords writes its records, and
// it has to follow the C++ signature.
constexpr FParam ConnectParams[] = {{"domainOrIP", Str}, {"port", Int},      {"user", Str},
                                    {"password", Str},   {"writeLogs", Bool}, {"tellServerToUseUTF8", Bool}};
constexpr FParam ListParams[] = {{"optionalDirectoryOrFile", Str}};
constexpr FParam ChangeDirectoryParams[] = {{"directory", Str}};
constexpr FParam RenameParams[] = {{"oldFileName", Str}, {"newFileName", Str}};
constexpr FParam DeleteParams[] = {{"fileName", Str}};
constexpr FParam CommandParams[] = {{"command", Str}, {"optionalParamter", Str}};
// Serves both the client's downloadFile and the file download node. The enumeration makes these
// four parameters five records; the returned object adds a sixth.
constexpr FParam DownloadParams[] = {
    {"resume", Bool}, {"filePathWithFileOnServer", Str}, {"downloadDir", Str}, {"directoryType", DirectoryType}};
// The client's upload list. It differs from the node's list below only in the second name,
// localFilePathWithFile against filePathWithFile, so the two cannot be merged without renaming a
// parameter that scripts see.
constexpr FParam UploadParams[] = {
    {"resume", Bool}, {"localFilePathWithFile", Str}, {"directoryType", DirectoryType}, {"filePathOnServer", Str}};
constexpr FParam UploadNodeParams[] = {
    {"resume", Bool}, {"filePathWithFile", Str}, {"directoryType", DirectoryType}, {"filePathOnServer", Str}};
// Used by the directory download node alone; the client's function table has no row that takes
// this list.
constexpr FParam DownloadDirectoryParams[] = {{"optionalFilePathOnServer", Str},
                                              {"localDownloadDir", Str},
                                              {"directoryType", DirectoryType},
                                              {"includingSubdirectories", Bool}};
constexpr FParam SocketPlatformParams[] = {{"platform", SocketPlatform}};
// Two const inputs followed by ten outputs. The size is Int64 because the parser yields an int64,
// so a file of 3000000000 bytes, too large for a 32-bit int, still fits. The outputs are why this
// function's row carries StaticWithOutParms and not StaticFunction.
constexpr FParam BreakDirectoryListParams[] = {
    {"type", ParseDirectoryType, Const}, {"directoryLine", Str, Const}, {"isDirectory", Bool, Out},
    {"permissions", Str, Out},           {"hardlinks", Str, Out},       {"owner", Str, Out},
    {"group", Str, Out},                 {"size", Int64, Out},          {"date1", Str, Out},
    {"date2", Str, Out},                 {"date3", Str, Out},           {"name", Str, Out}};

// The client's events: the four reply signatures take their parameters by value, the member functions named
// after them take the same parameters const.
constexpr FParam ReplyParams[] = {{"success", Bool}, {"code", Int}, {"serverMessage", Str}};
// Same names, types and order as ReplyParams, and only the passing mode differs. Change the two
// lists together: four member functions use this one, and the signatures named after them use the
// other.
constexpr FParam ConstReplyParams[] = {{"success", Bool, Const}, {"code", Int, Const}, {"serverMessage", Str, Const}};
constexpr FParam GoToDirectoryParams[] = {{"success", Bool}, {"code", Int}, {"serverMessage", Str}, {"currentDir", Str}};
constexpr FParam ConstGoToDirectoryParams[] = {
    {"success", Bool, Const}, {"code", Int, Const}, {"serverMessage", Str, Const}, {"currentDir", Str, Const}};
// The array goes by const reference, so the rows that use this list carry the flag sets with a
// reference parameter, MemberWithRefParm and SignatureWithRefParm.
constexpr FParam FileListParams[] = {{"fileList", StrArray, ConstRef}};
// Unlike the reply lists, this one serves the member functions and their signatures alike: four
// rows in all, for download and upload.
constexpr FParam TransferProgressParams[] = {{"end", Bool, Const},
                                             {"megabyteLeft", Float, Const},
                                             {"megabyteSent", Float, Const},
                                             {"percent", Int, Const},
                                             {"speedInMegabit", Float, Const}};

// The nodes' pins.
constexpr FParam ErrorMessageParams[] = {{"errorMessage", Str}};
// For the disconnect and command nodes, whose single OnFinish pin reports what the server said
// with no split into success and failure.
constexpr FParam ServerMessageParams[] = {{"serverMessage", Str}};
// Both pins of the listing node share one signature, so each carries the result array as well as
// the error text.
constexpr FParam ListResultParams[] = {{"result", StrArray, ConstRef}, {"errorMessage", Str}};
// The transfer progress values with an error text in front. The download and upload nodes use it
// for all their pins, so OnSuccess and OnFail carry the progress values too, and OnProgress
// carries the error text.
constexpr FParam FileTransferPinParams[] = {{"errorMessage", Str},
                                            {"megabyteLeft", Float, Const},
                                            {"megabyteSent", Float, Const},
                                            {"percent", Int, Const},
                                            {"speedInMegabit", Float, Const}};
// One list for all three pins of the directory download node. It keeps the overall percent apart
// from filePercent, which belongs to a single file.
constexpr FParam DirectoryDownloadPinParams[] = {
    {"errorMessage", Str},           {"filesToDownload", Int, Const}, {"filesDownloaded", Int, Const},
    {"percent", Int, Const},         {"filePercent", Int, Const},     {"file", Str, Const},
    {"speedInMegabit", Float, Const}};
} // namespace

// ---- Classes ----------------------------------------------------------------------------------------------------

constexpr EClassFlags ScriptClassFlags = CLASS_Native | CLASS_RequiredAPI | CLASS_HasInstancedReference;

// The client's tables. Natives leads from a function's name to its C++ code, Functions describes
// parameters, flags and result, and Events ties each delegate member to a signature row in
// Functions. The tables are joined by plain strings, so a renamed function has to be changed in
// each table that names it.
template <>
struct TarnwickReflection::TReflected<UTarnwickBPLibrary>
{
    using C = UTarnwickBPLibrary;
    static constexpr const TCHAR* Name = TEXT("UTarnwickBPLibrary");
    static constexpr EClassFlags Flags = ScriptClassFlags;
    // Holds 22 entries: the 14 static functions and the 8 member functions. The 8 signature rows
    // of Functions have no entry here, since a delegate signature only describes parameters and
    // has no body to call.
    static constexpr FNameNativePtrPair Natives[] = {
        {"breakDirectoryList", &nativeThunk<&C::breakDirectoryList>},
        {"cancelFileTransfer", &nativeThunk<&C::cancelFileTransfer>},
        {"changeSocketPlatform", &nativeThunk<&C::changeSocketPlatform>},
        {"changeWorkingDirectory", &nativeThunk<&C::changeWorkingDirectory>},
        {"connectToFTP_Server", &nativeThunk<&C::connectToFTP_Server>},
        {"deleteFile", &nativeThunk<&C::deleteFile>},
        {"disconnectFTP_Server", &nativeThunk<&C::disconnectFTP_Server>},
        {"downloadFile", &nativeThunk<&C::downloadFile>},
        {"Corvane_DownloadDelegate", &nativeThunk<&C::Corvane_DownloadDelegate>},
        {"Corvane_ListCurrentDirectoryDelegate", &nativeThunk<&C::Corvane_ListCurrentDirectoryDelegate>},
        {"Corvane_UploadDelegate", &nativeThunk<&C::Corvane_UploadDelegate>},
        {"CorvaneConnectionEventDelegate", &nativeThunk<&C::CorvaneConnectionEventDelegate>},
        {"CorvaneDeleteEventDelegate", &nativeThunk<&C::CorvaneDeleteEventDelegate>},
        {"CorvaneGoToDirectoryEventDelegate", &nativeThunk<&C::CorvaneGoToDirectoryEventDelegate>},
        {"CorvaneRenameEventDelegate", &nativeThunk<&C::CorvaneRenameEventDelegate>},
        {"CorvaneStatusEventDelegate", &nativeThunk<&C::CorvaneStatusEventDelegate>},
        {"getFTP_ClientTarget", &nativeThunk<&C::getFTP_ClientTarget>},
        {"goToParentWorkingDirectory", &nativeThunk<&C::goToParentWorkingDirectory>},
        {"list", &nativeThunk<&C::list>},
        {"renameFile", &nativeThunk<&C::renameFile>},
        {"sendFTP_Command", &nativeThunk<&C::sendFTP_Command>},
        {"uploadFile", &nativeThunk<&C::uploadFile>},
    };
    static constexpr FFunction Functions[] = {
        {"breakDirectoryList", StaticWithOutParms, BreakDirectoryListParams},
        {"cancelFileTransfer", StaticFunction, {}},
        {"changeSocketPlatform", StaticFunction, SocketPlatformParams},
        {"changeWorkingDirectory", StaticFunction, ChangeDirectoryParams, Self},
        {"connectToFTP_Server", StaticFunction, ConnectParams, Self},
        {"deleteFile", StaticFunction, DeleteParams, Self},
        {"disconnectFTP_Server", StaticFunction, {}, Self},
        {"downloadFile", StaticFunction, DownloadParams, Self},
        {"getFTP_ClientTarget", PureStaticFunction, {}, Self},
        {"goToParentWorkingDirectory", StaticFunction, {}, Self},
        {"list", StaticFunction, ListParams, Self},
        {"renameFile", StaticFunction, RenameParams, Self},
        {"sendFTP_Command", StaticFunction, CommandParams, Self},
        {"uploadFile", StaticFunction, UploadParams, Self},

        {"CorvaneConnectionEventDelegate", MemberFunction, ConstReplyParams},
        {"CorvaneDeleteEventDelegate", MemberFunction, ConstReplyParams},
        {"CorvaneGoToDirectoryEventDelegate", MemberFunction, ConstGoToDirectoryParams},
        {"CorvaneRenameEventDelegate", MemberFunction, ConstReplyParams},
        {"CorvaneStatusEventDelegate", MemberFunction, ConstReplyParams},
        {"Corvane_DownloadDelegate", MemberFunction, TransferProgressParams},
        {"Corvane_ListCurrentDirectoryDelegate", MemberWithRefParm, FileListParams},
        {"Corvane_UploadDelegate", MemberFunction, TransferProgressParams},

        {"CorvaneConnectionEventDelegate__DelegateSignature", Signature, ReplyParams},
        {"CorvaneStatusEventDelegate__DelegateSignature", Signature, ReplyParams},
        {"CorvaneGoToDirectoryEventDelegate__DelegateSignature", Signature, GoToDirectoryParams},
        {"Corvane_ListCurrentDirectoryDelegate__DelegateSignature", SignatureWithRefParm, FileListParams},
        {"Corvane_DownloadDelegate__DelegateSignature", Signature, TransferProgressParams},
        {"Corvane_UploadDelegate__DelegateSignature", Signature, TransferProgressParams},
        {"CorvaneDeleteEventDelegate__DelegateSignature", Signature, ReplyParams},
        {"CorvaneRenameEventDelegate__DelegateSignature", Signature, ReplyParams},
    };
    // Each row gives the property name, the delegate's place inside the object and the name of its
    // signature. The compiler works out the offset, so members may move freely, but the signature
    // name is only looked up at run time by eventRecords, which reports a fatal error when no row
    // matches.
    static constexpr FEvent Events[] = {
        {"onCorvaneConnectionEventDelegate", offsetof(C, onCorvaneConnectionEventDelegate),
         "CorvaneConnectionEventDelegate__DelegateSignature"},
        {"onCorvaneStatusEventDelegate", offsetof(C, onCorvaneStatusEventDelegate),
         "CorvaneStatusEventDelegate__DelegateSignature"},
        {"onCorvaneGoToDirectoryEventDelegate", offsetof(C, onCorvaneGoToDirectoryEventDelegate),
         "CorvaneGoToDirectoryEventDelegate__DelegateSignature"},
        {"onCorvane_ListCurrentDirectoryDelegate", offsetof(C, onCorvane_ListCurrentDirectoryDelegate),
         "Corvane_ListCurrentDirectoryDelegate__DelegateSignature"},
        {"onCorvane_DownloadDelegate", offsetof(C, onCorvane_DownloadDelegate),
         "Corvane_DownloadDelegate__DelegateSignature"},
        {"onCorvane_UploadDelegate", offsetof(C, onCorvane_UploadDelegate), "Corvane_UploadDelegate__DelegateSignature"},
        {"onCorvaneDeleteEventDelegate", offsetof(C, onCorvaneDeleteEventDelegate),
         "CorvaneDeleteEventDelegate__DelegateSignature"},
        {"onCorvaneRenameEventDelegate", offsetof(C, onCorvaneRenameEventDelegate),
         "CorvaneRenameEventDelegate__DelegateSignature"},
    };
};

// A node class: its factory, its one signature, its pins in declaration order.
#define TARNWICK_NODE(TClass, Factory, FactoryParams, SignatureName, SignatureFlags, SignatureParams)              \
    using C = TClass;                                                                                              \
    static constexpr const TCHAR* Name = TEXT(#TClass);                                                            \
    static constexpr EClassFlags Flags = ScriptClassFlags;                                                         \
    static constexpr const char* SignatureOfPins = SignatureName;                                                  \
    static constexpr FNameNativePtrPair Natives[] = {{#Factory, &nativeThunk<&TClass::Factory>}};                  \
    static constexpr FFunction Functions[] = {{#Factory, StaticFunction, FactoryParams, Self},                     \
                                              {SignatureName, SignatureFlags, SignatureParams}};

// Relies on C and SignatureOfPins, which TARNWICK_NODE declares, so it works only after that macro
// in the same struct. The member's own name becomes the property name, so renaming a pin in C++
// also renames it for scripts.
#define TARNWICK_PIN(Pin) FEvent{#Pin, offsetof(C, Pin), SignatureOfPins}

// The pattern for the node classes: row 0 of Functions is the factory and row 1 the signature,
// which every pin of the class shares.
template <>
struct TarnwickReflection::TReflected<UFTP_ConnectAsyncNode>
{
    TARNWICK_NODE(UFTP_ConnectAsyncNode, connectToFTP_ServerAsyncNode, ConnectParams,
                  "FTPConnectDelegate__DelegateSignature", Signature, ErrorMessageParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail)};
};

// The factory takes no parameters. The empty braces pass through the macro as one argument,
// because they hold no comma, and become an empty parameter list.
template <>
struct TarnwickReflection::TReflected<UFTP_DisconnectAsyncNode>
{
    TARNWICK_NODE(UFTP_DisconnectAsyncNode, disconnectFTP_ServerAsncNode, {},
                  "FTPDisconnectDelegate__DelegateSignature", Signature, ServerMessageParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnFinish)};
};

// The only node whose signature needs the reference flag set, because its result array is passed
// by const reference.
template <>
struct TarnwickReflection::TReflected<UFTP_ListDirAsyncNode>
{
    TARNWICK_NODE(UFTP_ListDirAsyncNode, listAsyncNode, ListParams, "FTPListDirDelegate__DelegateSignature",
                  SignatureWithRefParm, ListResultParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail)};
};

// Its factory shares ChangeDirectoryParams with the client's changeWorkingDirectory.
template <>
struct TarnwickReflection::TReflected<UFTP_ChangeDirAsyncNode>
{
    TARNWICK_NODE(UFTP_ChangeDirAsyncNode, changeWorkingDirectoryAsyncNode, ChangeDirectoryParams,
                  "FTPChangeDirDelegate__DelegateSignature", Signature, ErrorMessageParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail)};
};

// The macro uses the factory's name both as text and to take the member's address, so a misspelled
// factory fails to compile, whereas a signature name is just a string.
template <>
struct TarnwickReflection::TReflected<UFTP_RenameAsyncNode>
{
    TARNWICK_NODE(UFTP_RenameAsyncNode, renameFileAsyncNode, RenameParams, "FTPRenameDelegate__DelegateSignature",
                  Signature, ErrorMessageParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail)};
};

template <>
struct TarnwickReflection::TReflected<UFTP_DeleteAsyncNode>
{
    TARNWICK_NODE(UFTP_DeleteAsyncNode, deleteFileAsyncNode, DeleteParams, "FTPDeleteDelegate__DelegateSignature",
                  Signature, ErrorMessageParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail)};
};

// Has one pin for both outcomes, so a script has to judge the result by the server's message.
template <>
struct TarnwickReflection::TReflected<UFTP_CommandAsyncNode>
{
    TARNWICK_NODE(UFTP_CommandAsyncNode, sendFTP_CommandAsyncNode, CommandParams,
                  "FTPCommandDelegate__DelegateSignature", Signature, ServerMessageParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnFinish)};
};

// Three pins, one signature: OnProgress is bound with the same parameters as the two final pins,
// and eventRecords gives all three the same signature builder.
template <>
struct TarnwickReflection::TReflected<UFTP_DownloadFileAsyncNode>
{
    TARNWICK_NODE(UFTP_DownloadFileAsyncNode, downloadFileAsyncNode, DownloadParams,
                  "FTPDownloadFileDelegate__DelegateSignature", Signature, FileTransferPinParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail), TARNWICK_PIN(OnProgress)};
};

// Has no failure pin of its own; the error text travels in the shared parameter list.
template <>
struct TarnwickReflection::TReflected<UFTP_DownloadDirAsyncNode>
{
    TARNWICK_NODE(UFTP_DownloadDirAsyncNode, downloadDirectoryAsyncNode, DownloadDirectoryParams,
                  "FTPDownloadDirDelegate__DelegateSignature", Signature, DirectoryDownloadPinParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnFinish), TARNWICK_PIN(OnDetermineData),
                                        TARNWICK_PIN(OnFileProgress)};
};

// Takes UploadNodeParams, not the client's UploadParams, because the node names its second
// parameter differently.
template <>
struct TarnwickReflection::TReflected<UFTP_UploadFileAsyncNode>
{
    TARNWICK_NODE(UFTP_UploadFileAsyncNode, uploadFileAsyncNode, UploadNodeParams,
                  "FTPUploadFileDelegate__DelegateSignature", Signature, FileTransferPinParams)
    static constexpr FEvent Events[] = {TARNWICK_PIN(OnSuccess), TARNWICK_PIN(OnFail), TARNWICK_PIN(OnProgress)};
};

#undef TARNWICK_PIN
#undef TARNWICK_NODE

// The resolver: registered, with no function and no property.
template <>
struct TarnwickReflection::TReflected<UDNSClientFTP>
{
    static constexpr const TCHAR* Name = TEXT("UDNSClientFTP");
    // Leaves out the other two flags in ScriptClassFlags, so this class is marked as native and
    // nothing more.
    static constexpr EClassFlags Flags = CLASS_Native;
    // Empty spans stand in for the tables because C++ has no arrays of length zero. Loops over
    // them simply do nothing.
    static constexpr std::span<const FNameNativePtrPair> Natives{};
    static constexpr std::span<const FFunction> Functions{};
    static constexpr std::span<const FEvent> Events{};
};

// The StaticClass definitions come after all the TReflected specializations, since C++ wants a
// specialization declared before the first use that would instantiate the general template. A new
// class needs its TReflected first, then a line here and one in the list below.
UClass* UTarnwickBPLibrary::StaticClass() { return registeredClass<UTarnwickBPLibrary>(); }
UClass* UFTP_ConnectAsyncNode::StaticClass() { return registeredClass<UFTP_ConnectAsyncNode>(); }
UClass* UFTP_DisconnectAsyncNode::StaticClass() { return registeredClass<UFTP_DisconnectAsyncNode>(); }
UClass* UFTP_ListDirAsyncNode::StaticClass() { return registeredClass<UFTP_ListDirAsyncNode>(); }
UClass* UFTP_ChangeDirAsyncNode::StaticClass() { return registeredClass<UFTP_ChangeDirAsyncNode>(); }
UClass* UFTP_RenameAsyncNode::StaticClass() { return registeredClass<UFTP_RenameAsyncNode>(); }
UClass* UFTP_DeleteAsyncNode::StaticClass() { return registeredClass<UFTP_DeleteAsyncNode>(); }
UClass* UFTP_CommandAsyncNode::StaticClass() { return registeredClass<UFTP_CommandAsyncNode>(); }
UClass* UFTP_DownloadFileAsyncNode::StaticClass() { return registeredClass<UFTP_DownloadFileAsyncNode>(); }
UClass* UFTP_DownloadDirAsyncNode::StaticClass() { return registeredClass<UFTP_DownloadDirAsyncNode>(); }
UClass* UFTP_UploadFileAsyncNode::StaticClass() { return registeredClass<UFTP_UploadFileAsyncNode>(); }
UClass* UDNSClientFTP::StaticClass() { return registeredClass<UDNSClientFTP>(); }

// Explicit instantiations make the compiler emit these functions here, so a source file that sees
// only the template's declaration can still link against them. There is one line for each of the
// twelve classes.
template UClass* constructTarnwickClass<UTarnwickBPLibrary>();
template UClass* constructTarnwickClass<UFTP_ConnectAsyncNode>();
template UClass* constructTarnwickClass<UFTP_DisconnectAsyncNode>();
template UClass* constructTarnwickClass<UFTP_ListDirAsyncNode>();
template UClass* constructTarnwickClass<UFTP_ChangeDirAsyncNode>();
template UClass* constructTarnwickClass<UFTP_RenameAsyncNode>();
template UClass* constructTarnwickClass<UFTP_DeleteAsyncNode>();
template UClass* constructTarnwickClass<UFTP_CommandAsyncNode>();
template UClass* constructTarnwickClass<UFTP_DownloadFileAsyncNode>();
template UClass* constructTarnwickClass<UFTP_DownloadDirAsyncNode>();
template UClass* constructTarnwickClass<UFTP_UploadFileAsyncNode>();
template UClass* constructTarnwickClass<UDNSClientFTP>();

// ---- The job structure ------------------------------------------------------------------------------------------

namespace
{
// Makes a fresh object on every call and keeps no copy. It is used in two ways: the start-up
// records call it once directly, and the structure's parameters receive its address to call later.
UScriptStruct::ICppStructOps* newJobDataStructOps() { return new TCppStructOps<FFTPJobDataStruct>(); }

UScriptStruct* jobDataStructBuilder()
{
    // Null means not built yet. The construction call receives this variable to fill in, so later
    // calls return the same structure without building it again.
    static UScriptStruct* Built = nullptr;
    if (!Built)
    {
        // No reflected fields: the engine knows the record as an opaque block with its native operations.
        constructStructFromParams(Built, FStructParams{&constructTarnwickPackage, &newJobDataStructOps,
                                                       "FTPJobDataStruct", sizeof(FFTPJobDataStruct),
                                                       alignof(FFTPJobDataStruct), nullptr, 0,
                                                       CompiledInObjectFlags, STRUCT_Native});
    }
    return Built;
}

UScriptStruct* jobDataStructGetter()
{
    // A second cache, separate from the one in the builder. The builder is passed on as a function
    // pointer, while constructTarnwickPackage runs as an argument, so the package is obtained
    // before the structure is asked for.
    static UScriptStruct* Stored = nullptr;
    if (!Stored)
        Stored = getStaticStructObject(&jobDataStructBuilder, constructTarnwickPackage(), TEXT("FTPJobDataStruct"),
                                       sizeof(FFTPJobDataStruct), declarationHash("FFTPJobDataStruct"));
    return Stored;
}
} // namespace

// Lets generic code find the job structure by its C++ type; the answer is the same object that the
// start-up registration reaches through jobDataStructGetter.
template <>
UScriptStruct* StaticStruct<FFTPJobDataStruct>()
{
    return jobDataStructGetter();
}

// ---- The package ------------------------------------------------------------------------------------------------

namespace
{
// Carries a list of types and no data. Passing an empty object of it lets a function template
// deduce the whole pack, so one list drives both the signature builders and the start-up records.
template <typename... TClasses>
struct TClassList
{
};

// The classes whose functions scripts call, in the order of their start-up records.
using FScriptClasses = TClassList<UFTP_ConnectAsyncNode, UFTP_DisconnectAsyncNode, UFTP_ListDirAsyncNode,
                                  UFTP_ChangeDirAsyncNode, UFTP_RenameAsyncNode, UFTP_DeleteAsyncNode,
                                  UFTP_CommandAsyncNode, UFTP_DownloadFileAsyncNode, UFTP_DownloadDirAsyncNode,
                                  UFTP_UploadFileAsyncNode, UTarnwickBPLibrary>;

// Adds the builders of one class's delegate signatures and skips its callable functions. For the
// connect node, row 0 is the factory and is passed over, and row 1 is the signature and is added.
// For the client, rows 0 to 21 are skipped and rows 22 to 29 are added.
template <typename TClass>
void appendSignatureBuilders(TArray<UFunction* (*)()>& Out)
{
    const auto Functions = functionsOf<TClass>();
    // Runs by index because the flags and the builder sit in two parallel tables, with the same
    // row number meaning the same function.
    for (size_t I = 0; I < Functions.size(); ++I)
    {
        if (Functions[I].Flags & FUNC_Delegate)
            Out.Add(FunctionBuilders<TClass>[I]);
    }
}

// The comma fold runs from left to right, so the result keeps the order of the class list: the ten
// nodes fill places 0 to 9 with one signature each, and the client fills 10 to 17.
template <typename... TClasses>
TArray<UFunction* (*)()> signatureBuilders(TClassList<TClasses...>)
{
    TArray<UFunction* (*)()> Builders;
    (appendSignatureBuilders<TClasses>(Builders), ...);
    return Builders;
}

// Queues one set of records per listed class, from left to right, so the client comes after the
// ten nodes. Reordering FScriptClasses changes this order and that of the package's signatures
// together.
template <typename... TClasses>
void deferClassRecordsOf(TClassList<TClasses...>)
{
    (deferClassRecords<TClasses>(), ...);
}
} // namespace

UPackage* constructTarnwickPackage()
{
    static UPackage* Built = nullptr;
    // The array of builders is static because the package parameters take only a pointer to its
    // data and a count; static storage keeps that pointer valid after this function returns. It is
    // filled the first time this branch runs.
    if (!Built)
    {
        // The 18 event signatures: the nodes' in class order, then the client's in the order of its events.
        static const TArray<UFunction* (*)()> Singletons = signatureBuilders(FScriptClasses());
        constructPackageFromParams(Built, FPackageParams{"/Script/Tarnwick", Singletons.GetData(), Singletons.Num(),
                                                         PKG_CompiledIn, declarationHash("/Script/Tarnwick body"),
                                                         declarationHash("/Script/Tarnwick declarations")});
    }
    return Built;
}

// ---- Start-up ---------------------------------------------------------------------------------------------------

namespace
{
// Queues the package's records with the engine, in this order, while the program's static objects are made.
struct FTarnwickStartupRecords
{
    // One constructor makes all the calls, so their order is fixed by the code and does not depend
    // on how separate static objects would be initialized.
    FTarnwickStartupRecords()
    {
        // The resolver is not in FScriptClasses, as it has no functions for scripts, so it needs a
        // call of its own.
        deferClassRecords<UDNSClientFTP>();
        deferFileUtilityRecords();
        deferEnumRecord<ESocketPlatformFTP>();
        deferEnumRecord<EFTP_ClientParseDirectoryType>();
        deferEnumRecord<EFTP_ClientDirectoryType>();
        deferEnumRecord<EFTP_CommandType>();
        // Passes the getter's address without calling it, so queuing this record does not build
        // the structure or the package.
        deferStructRegistration(&jobDataStructGetter, PackageName, TEXT("FTPJobDataStruct"), false, nullptr, nullptr);
        // Here the operations object is created at once and filed under the structure's name,
        // because the structure itself has not been asked for yet.
        deferStructOps(nameFromText(TEXT("FTPJobDataStruct")), newJobDataStructOps());
        deferClassRecordsOf(FScriptClasses());
        deferEnumRecord<EFTP_DataMode>();
        deferEnumRecord<EFTP_IPType>();
    }
};
// Exists only for its constructor; nothing refers to it by name. Without it none of the records
// above would be queued.
const FTarnwickStartupRecords StartupRecords;
} // namespace

// ---- From the vocabulary to the engine's records ----------------------------------------------------------------

namespace
{
// The bool setter of a parameter record: stores true into the parameter's place.
void setNativeBool(void* Place) { *static_cast<bool*>(Place) = true; }

// Turns a table's passing mode into engine flags. ConstRef sets the out and reference flags as
// well as the const one: the engine treats reference parameters as a kind of out parameter, and
// the const flag marks this one as input.
EPropertyFlags passingFlags(EPass Pass)
{
    // Has no default case, so a compiler that warns about unhandled enumerators points here when
    // EPass grows.
    switch (Pass)
    {
    case EPass::Value:
        return CPF_Parm;
    case EPass::ConstValue:
        return CPF_ConstParm | CPF_Parm;
    case EPass::Out:
        return CPF_Parm | CPF_OutParm;
    case EPass::ConstRef:
        return CPF_ConstParm | CPF_Parm | CPF_OutParm | CPF_ReferenceParm;
    }
    // Reached only by a value outside the cases above; the parameter then gets no passing flags at
    // all.
    return CPF_None;
}

// The engine keeps a return value in the same block as the parameters, so it is flagged as an out
// parameter, with CPF_ReturnParm to tell it from the ordinary ones.
constexpr EPropertyFlags ReturnFlags = CPF_Parm | CPF_OutParm | CPF_ReturnParm;

// Appends zero, one or two records for one parameter or result. Where there are two, the inner
// record, an array's element or an enumeration's byte, goes directly before the record that
// contains it. That order has to stay, as nothing else in the records links the pair.
void appendParameter(TArray<FPropertyParams>& Records, const char* Name, const FType& Type, EPropertyFlags Flags,
                     UClass* (*SelfClass)())
{
    // Only records built with Flags get the public access flag. Inner records are written with
    // CPF_None, since they are not parameters themselves.
    Flags = Flags | CPF_NativeAccessSpecifierPublic;
    switch (Type.Kind)
    {
    // A function without a result has this type in its result column, so its ReturnValue adds no
    // record.
    case EType::None:
        return;
    case EType::Str:
        Records.Add({Name, EPropertyKind::Str, Flags});
        return;
    case EType::Int:
        Records.Add({Name, EPropertyKind::Int, Flags});
        return;
    case EType::Int64:
        Records.Add({Name, EPropertyKind::Int64, Flags});
        return;
    case EType::Float:
        Records.Add({Name, EPropertyKind::Float, Flags});
        return;
    // The only kind that needs a setter: the engine finds out where a bool is stored by having it
    // set to true in a blank block. A plain bool takes a whole byte, so setNativeBool just writes
    // it.
    case EType::Bool:
        Records.Add({.NameUTF8 = Name, .Kind = EPropertyKind::Bool, .PropertyFlags = Flags, .SetBitFunc = &setNativeBool});
        return;
    // For fileList this gives a Str record named fileList without flags, then an Array record of
    // the same name with the parameter's flags.
    case EType::StrArray:
        Records.Add({Name, EPropertyKind::Str, CPF_None});
        Records.Add({Name, EPropertyKind::Array, Flags});
        return;
    case EType::ByteArray:
        Records.Add({Name, EPropertyKind::Byte, CPF_None});
        Records.Add({Name, EPropertyKind::Array, Flags});
        return;
    // For directoryType this gives a Byte record named UnderlyingType, then an Enum record named
    // directoryType. The enumeration is passed as a getter and is not fetched here.
    case EType::Enum:
        Records.Add({"UnderlyingType", EPropertyKind::Byte, CPF_None});
        Records.Add({.NameUTF8 = Name, .Kind = EPropertyKind::Enum, .PropertyFlags = Flags, .EnumFunc = Type.Enum});
        return;
    case EType::Struct:
        Records.Add(
            {.NameUTF8 = Name, .Kind = EPropertyKind::Struct, .PropertyFlags = Flags, .ScriptStructFunc = Type.Struct});
        return;
    // The table says only Self; the caller supplies the class through SelfClass. It stays a
    // function pointer, so the list can be made while that class is still being built.
    case EType::Self:
        Records.Add({.NameUTF8 = Name, .Kind = EPropertyKind::Object, .PropertyFlags = Flags, .ClassFunc = SelfClass});
        return;
    }
}

// Orders names by their lower-case letters. Corvane_DownloadDelegate comes before
// CorvaneConnectionEventDelegate: they first differ at the eighth character, where the underscore,
// 0x5F, is below the lower-case c, 0x63. Comparing the capital C, 0x43, would give the opposite
// order.
bool lessWithoutCase(const char* A, const char* B)
{
    for (; *A && *B; ++A, ++B)
    {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char may hold for bytes above 0x7F.
        const char LowerA = static_cast<char>(std::tolower(static_cast<unsigned char>(*A)));
        const char LowerB = static_cast<char>(std::tolower(static_cast<unsigned char>(*B)));
        if (LowerA != LowerB)
            return LowerA < LowerB;
    }
    // One name has ended with no difference found. The shorter one is less, so
    // Corvane_UploadDelegate comes before Corvane_UploadDelegate__DelegateSignature. Equal names
    // give false in both directions, which the sort requires.
    return *B != 0;
}
} // namespace

// Lists the parameters in table order, then the result. The client's list function gives two
// records, its string and the returned object. breakDirectoryList gives thirteen: two for its
// enumeration, one for each of the other eleven parameters and none for a result.
TArray<FPropertyParams> TarnwickReflection::parameterRecords(const FFunction& Function, UClass* (*SelfClass)())
{
    TArray<FPropertyParams> Records;
    for (const FParam& Param : Function.Params)
        appendParameter(Records, Param.Name, Param.Type, passingFlags(Param.Pass), SelfClass);
    appendParameter(Records, "ReturnValue", Function.Result, ReturnFlags, SelfClass);
    return Records;
}

// Pairs each function's builder with its name, then sorts the pairs without regard to case.
// Builders must have at least as many entries as Functions, in the same order, because the span
// index is not checked.
TArray<FClassFunctionLinkInfo> TarnwickReflection::sortedFunctionLinks(std::span<const FFunction> Functions,
                                                                       std::span<UFunction* (*const)()> Builders)
{
    TArray<FClassFunctionLinkInfo> Links;
    for (size_t I = 0; I < Functions.size(); ++I)
        Links.Add({Builders[I], Functions[I].Name});
    // Sorting comes after pairing, so a name keeps its builder when it moves. The stable sort
    // leaves names that differ only in case in table order, which makes the result the same on
    // every run.
    std::stable_sort(Links.begin(), Links.end(), [](const FClassFunctionLinkInfo& A, const FClassFunctionLinkInfo& B) {
        return lessWithoutCase(A.FuncNameUTF8, B.FuncNameUTF8);
    });
    return Links;
}

// Makes one delegate property record per event, in table order, and resolves the signature's name
// to the builder with the same row number.
TArray<FPropertyParams> TarnwickReflection::eventRecords(std::span<const FEvent> Events,
                                                         std::span<const FFunction> Functions,
                                                         std::span<UFunction* (*const)()> Builders)
{
    TArray<FPropertyParams> Records;
    for (const FEvent& Event : Events)
    {
        // Wrapping the name in a string_view compares the characters; two plain char pointers
        // would compare addresses, which may differ for equal text.
        const auto Row = std::find_if(Functions.begin(), Functions.end(), [&](const FFunction& Function) {
            return std::string_view(Function.Name) == Event.Signature;
        });
        // Checked before the record is made, because the end position used as an index would read
        // one past the last builder. The message names both the signature and the event, which is
        // enough to find the wrong row.
        if (Row == Functions.end())
            reflectionFatal(FString(TEXT("no signature ")) + FString(Event.Signature) + TEXT(" for ") +
                            FString(Event.Name));
        // For the client's onCorvane_UploadDelegate the match is row 27, so the record gets
        // Builders[27]. On a node, each pin resolves to row 1 and so to the same builder.
        Records.Add({.NameUTF8 = Event.Name,
                     .Kind = EPropertyKind::MulticastInlineDelegate,
                     .PropertyFlags = EventPropertyFlags,
                     .Offset = Event.Offset,
                     .SignatureFunctionFunc = Builders[static_cast<size_t>(Row - Functions.begin())]});
    }
    return Records;
}

// Ignores its argument and makes no object, so whoever calls it has to accept null.
UObject* TarnwickReflection::noVTableHelperObject(FVTableHelper&) { return nullptr; }
