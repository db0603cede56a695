#include "host_layer/conversions.h"

vec3 axisVector(int axis)
{
    vec3 v;
    // Negative codes are "any other value" too: -Z.
    vec3_from_axis(&v, axis < 0 ? 5u : static_cast<unsigned int>(axis));
    return v;
}
