// kyrel: the program.
#include "cli.h"

int main(int argc, char** argv) { return kyrelcli::commandLine(argc, argv); }
