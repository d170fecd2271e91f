// teskgen: until the main window exists, the program starts the foundation and exits.
#include <cstdio>

int main() {
    std::puts("ORV-TeskGenerator");
    return 0;
}
