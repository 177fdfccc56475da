/*
 * Puts stdout and stderr in binary mode, so "\n" isn't expanded to "\r\n".
 */
#include "os/standard_streams.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

void writeStandardStreamsAsTheyAre() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
