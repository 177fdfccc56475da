#include "os/standard_streams.h"

void writeStandardStreamsAsTheyAre() {}
