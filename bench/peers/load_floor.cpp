// The floor of a whole run: a program that starts as solver_driver starts
// (the sparse engines and their BLAS linked in, the same shared libraries
// loaded, the same initialisers run) and then does nothing.
// Its wall and processor time are what any run pays before the first line of
// the program's own work.
int main() { return 0; }
