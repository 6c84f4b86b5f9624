#include "DNSMessage.h"

namespace
{
constexpr uint16 TypeA = 1;
constexpr uint16 ClassIN = 1;
constexpr uint8 FlagResponse = 0x80;
constexpr uint8 RcodeMask = 0x0F;

void appendUint16(TArray<uint8>& Out, uint16 Value)
{
    Out.Add(static_cast<uint8>(Value >> 8));
    Out.Add(static_cast<uint8>(Value & 0xFF));
}

// Reads the reply front to back; any read past its end marks it malformed.
class FDnsReader
{
public:
    explicit FDnsReader(const TArray<uint8>& InData) : Data(InData) {}

    bool failed() const { return bFailed; }
    int32 position() const { return Position; }

    uint8 readUint8()
    {
        if (!has(1))
            return 0;
        return Data[Position++];
    }
    uint16 readUint16()
    {
        if (!has(2))
            return 0;
        const uint16 Value = static_cast<uint16>((Data[Position] << 8) | Data[Position + 1]);
        Position += 2;
        return Value;
    }
    void skip(int32 Count)
    {
        if (has(Count))
            Position += Count;
    }

    // A name ends at a zero byte or at a compression pointer (two bytes whose top bits are 11, pointing at an
    // earlier place in the message). Skipping it never follows a pointer, so no pointer can make it loop.
    void skipName()
    {
        while (!bFailed)
        {
            const uint8 Length = readUint8();
            if (Length == 0)
                return;
            if ((Length & 0xC0) == 0xC0)
            {
                const int32 Start = Position - 1;
                const int32 Target = ((Length & 0x3F) << 8) | readUint8();
                if (Target >= Start)
                    bFailed = true;
                return;
            }
            // 01 and 10 in the top bits are label types that no resolver sends.
            if ((Length & 0xC0) != 0)
            {
                bFailed = true;
                return;
            }
            skip(Length);
        }
    }

private:
    bool has(int32 Count)
    {
        if (bFailed || Count > Data.Num() - Position)
        {
            bFailed = true;
            return false;
        }
        return true;
    }

    const TArray<uint8>& Data;
    int32 Position = 0;
    bool bFailed = false;
};
} // namespace

TArray<uint8> buildDnsQuery(uint16 QueryId, const FString& Name)
{
    TArray<uint8> Query;
    appendUint16(Query, QueryId);
    appendUint16(Query, 0x0100); // standard query, recursion desired
    appendUint16(Query, 1);      // one question
    appendUint16(Query, 0);
    appendUint16(Query, 0);
    appendUint16(Query, 0);
    TArray<FString> Parts;
    stringParseToArray(Name, Parts, TEXT("."), true);
    for (const FString& Part : Parts)
    {
        const std::string Bytes = stringToUtf8(Part);
        Query.Add(static_cast<uint8>(Bytes.size() & 0xFF));
        for (const char Byte : Bytes)
            Query.Add(static_cast<uint8>(Byte));
    }
    Query.Add(0);
    appendUint16(Query, TypeA);
    appendUint16(Query, ClassIN);
    return Query;
}

bool parseDnsReply(const TArray<uint8>& Datagram, uint16 QueryId, FString& OutAddress)
{
    OutAddress.Empty();
    FDnsReader Reader(Datagram);
    const uint16 Id = Reader.readUint16();
    const uint8 Flags = Reader.readUint8();
    if (Reader.failed() || Id != QueryId || (Flags & FlagResponse) == 0)
        return false;

    const uint8 Rcode = Reader.readUint8() & RcodeMask;
    const uint16 QuestionCount = Reader.readUint16();
    const uint16 AnswerCount = Reader.readUint16();
    Reader.skip(4); // authority and additional counts: those sections are not read
    if (Reader.failed() || Rcode != 0)
        return true;

    for (uint16 Question = 0; Question < QuestionCount && !Reader.failed(); ++Question)
    {
        Reader.skipName();
        Reader.skip(4); // type, class
    }
    FString Address;
    for (uint16 Answer = 0; Answer < AnswerCount && !Reader.failed(); ++Answer)
    {
        Reader.skipName();
        const uint16 Type = Reader.readUint16();
        const uint16 Class = Reader.readUint16();
        Reader.skip(4); // time to live
        const uint16 DataLength = Reader.readUint16();
        if (Type == TypeA && Class == ClassIN && DataLength == 4)
        {
            const uint8 A = Reader.readUint8(), B = Reader.readUint8(), C = Reader.readUint8(), D = Reader.readUint8();
            Address = FString::Printf(TEXT("%u.%u.%u.%u"), A, B, C, D);
        }
        else
        {
            Reader.skip(DataLength);
        }
    }
    if (!Reader.failed())
        OutAddress = Address;
    return true;
}
