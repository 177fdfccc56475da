// The file-system table's facts of users, one implementation per system
// (os/posix/users.cpp, os/windows/users.cpp).
#pragma once

#include "os/file_stat.h"
#include "os/user_facts.h"

#include <string>

UserFacts systemUserFacts(unsigned uid);
ObjectFacts systemObjectFacts(const FileStat& st, int fd);
std::string systemUserName(unsigned uid);
