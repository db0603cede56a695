#include "host_side/plugin.h"

#include <maya/MThreadPool.h>

namespace host_side {

MStatus load()
{
    return MThreadPool::init();
}

void unload()
{
    MThreadPool::release();
}

}  // namespace host_side
