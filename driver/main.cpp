/*
 * Hands the command line to quiboMain and exits with its status.
 */
#include "driver/entry.h"

int main(int argc, char** argv) { return quibo::quiboMain(argc, argv); }
