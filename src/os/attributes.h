// A file's extended attributes (user's, trusted ones, security labels and
// the access ACL) given to the file that replaces it.
#pragma once

// Gives the file on fd exactly the attributes of the file on oldFd: it loses
// what it inherited (a directory's default ACL) and the old file never had.
// False when one cannot be read, set or removed.
bool copyAttributes(int oldFd, int fd);
