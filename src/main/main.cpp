// Veltro: the add-on manager's window. It takes no command-line arguments.
#include "main/startup.h"

int main() { return veltro::runProgram(); }
