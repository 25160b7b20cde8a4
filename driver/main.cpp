// Process entry (start-up and finish are filled in as the program grows).
#include "driver/solver_driver.h"

int main() {
  MAIN__();
  return 0;
}
