// The process entry of a program built on the framework.
#include "mx/startup.h"

int main(int argc, char** argv) { return mx::framework::StartProgram(argc, argv); }
