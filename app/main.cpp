/*
 * Hands the command line to UruchomGEVRA and exits with its result.
 */
#include "shell/program_entry.h"

int main(int argc, char** argv) { return UruchomGEVRA(argc, argv); }
