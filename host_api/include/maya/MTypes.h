// MTypes: small shared types of the host API (fixed-size value tuples and the
// creator and initialise function types of registered classes).
#pragma once

#include <maya/MStatus.h>

typedef double double2[2];
typedef double double3[3];
typedef double double4[4];
typedef float float2[2];
typedef float float3[3];
typedef int int2[2];
typedef int int3[3];
typedef short short2[2];
typedef short short3[3];

// Creates an instance of a registered node or data class.
typedef void* (*MCreatorFunction)();
// Creates the attributes of a registered node class.
typedef MStatus (*MInitializeFunction)();
