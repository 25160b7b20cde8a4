// The floor of a whole run: a program that loads the same libraries as
// solver_driver (the sparse engines and their BLAS) and then does nothing.
// Its wall and processor time are what any run pays before the first line of
// the program's own work.
int main() { return 0; }
