#include "Render.h"

int main (int argc, char* argv[])
{
    return vr::runRenderer (std::vector<std::string> (argv + 1, argv + argc));
}
