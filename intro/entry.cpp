// Kelvra's program entry; the intro itself is main.cpp.
#include "intro.h"

int main()
{
    return kelvra::run_intro();
}
