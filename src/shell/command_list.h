// The commands beside the editor, each in a file of its own with the words
// it says its outcome in; each returns its exit status.
#pragma once

#include "shell/options.h"

int exportCommand(const Options& o); // --export and --template
int importCommand(const Options& o);
int keptCommand(const Options& o);
int updateCommand(const Options& o);
int checkCommand(const Options& o);
int textCommand(const Options& o);
int mergeCommand(const Options& o);
