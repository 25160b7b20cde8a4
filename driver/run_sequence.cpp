#include "driver/solver_driver.h"

// The main program; its steps are added as the parts it calls are built.
extern "C" void MAIN__() {}
