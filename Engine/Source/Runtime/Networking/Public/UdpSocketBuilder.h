#pragma once

#include "Sockets.h"

// Builds a UDP socket of the system's own implementation, set up as asked.
class FUdpSocketBuilder
{
public:
    explicit FUdpSocketBuilder(const FString& InDescription) : Description(InDescription) {}

    FUdpSocketBuilder& AsNonBlocking()
    {
        bBlocking = false;
        return *this;
    }
    FUdpSocketBuilder& AsReusable()
    {
        bReusable = true;
        return *this;
    }
    FUdpSocketBuilder& WithBroadcast()
    {
        bBroadcast = true;
        return *this;
    }

    // Null when the socket can't be made or set up. Not bound: the system binds it on the first send.
    FSocket* buildUdpSocket() const;

private:
    FString Description;
    bool bBlocking = true;
    bool bReusable = false;
    bool bBroadcast = false;
};
