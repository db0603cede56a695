// MThreadPool: the host's shared work pool. A parallel region is opened with a
// root function, which creates tasks on the region's root task and joins them.
#pragma once

#include <maya/MStatus.h>

typedef void* MThreadRetVal;
typedef MThreadRetVal (*MThreadFunc)(void*);

class MThreadRootTask;
typedef void (*MThreadRootFunc)(void*, MThreadRootTask*);

class MThreadPool {
public:
    static MStatus init();
    static void release();
    static MStatus newParallelRegion(MThreadRootFunc func, void* data);
    static MStatus createTask(MThreadFunc func, void* data, MThreadRootTask* root);
    static MStatus executeAndJoin(MThreadRootTask* root);
};
