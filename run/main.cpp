#include <iostream>

#include "run/run.h"

int main(int argc, char** argv)
{
    return Run_dendsum(argc, argv, std::cout);
}
