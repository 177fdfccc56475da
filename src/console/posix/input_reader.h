// The one wait for input: poll the terminal and the signals' pipe, read
// what came, decode it into keys.
#pragma once

#include "console/key_decoder.h"
#include "console/telnet_filter.h"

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

// How long the decoder may still wait for the rest of a sequence: -1 when it
// holds nothing, 0 when the time is up.
int escapeWaitMs(const InputReader& reader);
