#include <cstdio>

int main()
{
    std::fputs("Lumicor: the main window is not built yet. The libraries, tools and tests are.\n", stderr);
    return 1;
}
