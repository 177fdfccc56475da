// The one wait for input: the line and the program's own wake-up (a
// signal's pipe, a console event) waited on, what came read and decoded
// into keys. The wait is each system's own (posix/input_wait.cpp,
// windows/socket_wait.cpp); the decoding is shared.
#pragma once

#include "console/key_decoder.h"
#include "console/telnet_filter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct InputReader {
    int fd = -1;
    KeyDecoder decoder;
    bool ended = false;       // end of file, or the line hung up
    long long lastByteMs = 0; // when the last byte came, for the escape timeout
    int escapeTimeoutMs = kEscapeTimeoutMs;
    bool telnet = false; // a telnet socket: its commands come out before decoding
    TelnetFilter filter;
    TelnetSize size; // the window size the client last reported
    // Each size the client reported, with how many keys came before it in
    // the keys of the wait that read it: a resize is an event among keys.
    struct SizeChange {
        std::size_t afterKeys = 0;
        int columns = 0, rows = 0;
    };
    std::vector<SizeChange> sizeChanges;
};

long long monotonicMs();

// Waits up to timeoutMs (-1: for as long as it takes) for input or a
// signal, and adds the keys that came to keys.
void waitForInput(InputReader& reader, int timeoutMs, std::vector<KeyEvent>& keys);

// Whether bytes wait to be read now.
bool inputReady(const InputReader& reader);

// Bytes read from the line, decoded into keys: telnet's commands taken out
// first on a socket, each size the client reported placed among the keys.
void takeInput(InputReader& reader, const std::uint8_t* bytes, std::size_t count,
               std::vector<KeyEvent>& keys);

// How long the decoder may still wait for the rest of a sequence: -1 when it
// holds nothing, 0 when the time is up.
int escapeWaitMs(const InputReader& reader);
