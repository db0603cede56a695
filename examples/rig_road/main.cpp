// rig_road: a sample rig evaluated end to end.
#include "host_side/plugin.h"

#include <cstdio>

int main()
{
    if (host_side::load() != MStatus::kSuccess) {
        std::fprintf(stderr, "rig_road: the host's thread pool could not be started\n");
        return 1;
    }
    std::printf("rig_road: toolkit loaded\n");
    host_side::unload();
    return 0;
}
