// The program's arguments as UTF-8, whatever the system hands them over as:
// on POSIX the bytes as they are; on Windows the command line read as UTF-16
// (the "ANSI" arguments cannot hold a Jürgen or an Übersetzungen).
#pragma once

#include <string>
#include <vector>

std::vector<std::string> programArguments(int argc, char** argv);
