// The floor of a second start: linked like the program (the same shared
// libraries are loaded and initialised), it ends at once.
int main() { return 0; }
