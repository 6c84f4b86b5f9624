#pragma once

#include "CoreMinimal.h"

// DNS messages as RFC 1035 lays them out, built and read without any socket.

// An A query for Name with recursion desired. Name is split at "." with empty parts dropped; each part goes out
// as its UTF-8 bytes behind one byte holding the low 8 bits of their count.
TArray<uint8> buildDnsQuery(uint16 QueryId, const FString& Name);

// False when the datagram is no reply to the query QueryId (another ID, not a response, too short to tell):
// such a datagram must change nothing. True otherwise, with OutAddress the dotted text of the last A record of
// the answer section, or empty when the reply carries an error code, no A record, or is cut off or malformed.
bool parseDnsReply(const TArray<uint8>& Datagram, uint16 QueryId, FString& OutAddress);
