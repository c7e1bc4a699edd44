// The smallest C++ program: the baseline for the cube's peak memory.
int main() {}
