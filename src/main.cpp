/*
 * Hands the command line to morvi::run and exits with its result.
 */
#include "app/run.h"

int main(int argc, char** argv) { return morvi::run(argc, argv); }
