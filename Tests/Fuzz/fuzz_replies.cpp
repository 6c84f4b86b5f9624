// The parsers of single replies: 227, 229, SIZE, the reply code and the go-to-directory rule, on any text.
#include "FTPReplyParsing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const FString Reply = utf8ToString(reinterpret_cast<const char*>(Data), static_cast<int32>(Size));
    FString Host;
    int32 Port = -1;
    if (!parsePassiveNumbers(Reply, Host, Port) && (!Host.IsEmpty() || Port != -1))
        std::abort(); // a refused 227 writes nothing
    Port = -1;
    parseExtendedPassivePort(Reply, Port);
    FString SizeText;
    int64 FileSize = 0;
    parseSizeReply(Reply, SizeText, FileSize);
    replyCode(Reply);
    FString CurrentDir, Message;
    applyGoToDirectoryRule(Reply, CurrentDir, Message);
    if (!CurrentDir.IsEmpty() && Message != CurrentDir)
        std::abort();
    return 0;
}
