// The program's own main, compiled once more under another name for the
// test program that is the board and the door at once.
#define main quilmorMain
#include "shell/main.cpp"
