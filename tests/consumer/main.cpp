// shrink_rate INPUT_FILE: prints dr/dt (cm/s) of the state in the input file.
int print_shrink_rate(const char* input_path);

int main(int argc, char** argv) { return argc == 2 ? print_shrink_rate(argv[1]) : 2; }
