/*
 * Hands the process arguments to zt::process_entry and returns its status.
 */
#include "startup.hpp"

int main(int argc, char** argv) { return zt::process_entry(argc, argv); }
