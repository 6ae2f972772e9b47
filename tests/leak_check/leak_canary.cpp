// Leaks one block on purpose; see CMakeLists.txt.
#include <cstdlib>

int main()
{
    void *volatile block = std::malloc(77);
    block = nullptr;
    return block != nullptr;
}
